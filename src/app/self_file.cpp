#include "app/self_file.hpp"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace spa::app {

namespace fs = std::filesystem;

Result<fs::path> ExecutablePath() {
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return Fail(Error::Internal("cannot find the executable: error " + std::to_string(GetLastError())));
    if (n < buffer.size()) {
      buffer.resize(n);
      return fs::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
#else
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Fail(Error::Internal("cannot find the executable: " + ec.message()));
  // Once the file has been replaced under the running process the link reads "... (deleted)".
  std::string text = p.string();
  constexpr std::string_view kDeleted = " (deleted)";
  if (text.ends_with(kDeleted)) p = text.substr(0, text.size() - kDeleted.size());
  return p;
#endif
}

namespace {

// An old file that cannot be removed yet: Windows keeps a running executable's file open
// (it may be moved, not deleted), so it is hidden until a later update removes it.
void Hide(const fs::path& p) {
#ifdef _WIN32
  DWORD attributes = GetFileAttributesW(p.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(p.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
#else
  (void)p;
#endif
}

// Removes the old files earlier updates left ("<name>.old", "<name>.old1", ...) and returns a
// free name for this update's old file. One still in use (the image of a process that has
// not been restarted since) keeps its name, and the next free one is taken.
fs::path FreeAsideName(const fs::path& target) {
  const std::string stem = target.filename().string() + ".old";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(target.parent_path().empty() ? "." : target.parent_path(), ec)) {
    if (entry.path().filename().string().starts_with(stem)) {
      std::error_code ignored;
      fs::remove(entry.path(), ignored);
    }
  }
  for (int i = 0;; ++i) {
    fs::path aside = target;
    aside += ".old" + (i == 0 ? std::string() : std::to_string(i));
    if (!fs::exists(aside, ec) || i >= 100) return aside;
  }
}

}  // namespace

Result<void> ReplaceFile(const fs::path& target, const fs::path& staged,
                         const std::function<bool(std::string_view)>& fail_at) {
  auto injected = [&](std::string_view step) { return fail_at && fail_at(step); };
  std::error_code ec;
  fs::path aside = FreeAsideName(target);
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
  if (ec) Hide(aside);
  return {};
}

}  // namespace spa::app
