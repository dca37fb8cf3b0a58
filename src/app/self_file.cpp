#include "app/self_file.hpp"

#include <system_error>

namespace spa::app {

namespace fs = std::filesystem;

Result<fs::path> ExecutablePath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Fail(Error::Internal("cannot find the executable: " + ec.message()));
  // Once the file has been replaced under the running process the link reads "... (deleted)".
  std::string text = p.string();
  constexpr std::string_view kDeleted = " (deleted)";
  if (text.ends_with(kDeleted)) p = text.substr(0, text.size() - kDeleted.size());
  return p;
}

Result<void> ReplaceFile(const fs::path& target, const fs::path& staged,
                         const std::function<bool(std::string_view)>& fail_at) {
  auto injected = [&](std::string_view step) { return fail_at && fail_at(step); };
  std::error_code ec;
  fs::path aside = target;
  aside += ".old";
  auto drop_staged = [&] {
    std::error_code ignored;
    fs::remove(staged, ignored);
  };

  // Mode first, so the file that appears under the executable's name is runnable at once.
  fs::permissions(staged, fs::perms(0755), fs::perm_options::replace, ec);
  if (ec) {
    drop_staged();
    return Fail(Error::Internal("chmod " + staged.filename().string() + ": " + ec.message()));
  }
  fs::remove(aside, ec);  // a leftover of an earlier update
  ec.clear();
  if (injected("aside")) {
    ec = std::make_error_code(std::errc::io_error);
  } else {
    fs::rename(target, aside, ec);
  }
  if (ec) {
    drop_staged();
    return Fail(Error::Internal("rename " + target.filename().string() + ": " + ec.message()));
  }
  if (injected("in")) {
    ec = std::make_error_code(std::errc::io_error);
  } else {
    fs::rename(staged, target, ec);
  }
  if (ec) {
    std::error_code back;
    fs::rename(aside, target, back);
    drop_staged();
    std::string text = "rename " + staged.filename().string() + ": " + ec.message();
    if (back) text += "; restoring " + target.filename().string() + " failed: " + back.message();
    return Fail(Error::Internal(text));
  }
  // The new file is in place; an old file that cannot be removed now goes at the next update.
  fs::remove(aside, ec);
  return {};
}

}  // namespace spa::app
