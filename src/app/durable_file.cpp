/*
 * Replaces a file's content by writing a temporary sibling, flushing it and renaming it over the
 * target. The flush comes before the rename, so the new name does not point at data still
 * unwritten. Failures up to the write report the temporary path, and a failed rename reports the
 * target.
 */
#include "app/durable_file.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace spa::app {

std::expected<void, std::filesystem::path> WriteFileDurably(const std::filesystem::path& path, std::string_view text) {
  auto tmp = path;
  tmp += ".tmp";
#ifdef _WIN32
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(tmp);
  size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    DWORD n = 0;
    // WriteFile takes a 32-bit count, so larger texts go out in chunks of at most 1 GiB.
    DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
    ok = WriteFile(h, text.data() + done, want, &n, nullptr) && n > 0;
    done += n;
  }
  ok = ok && FlushFileBuffers(h);
  CloseHandle(h);
  if (!ok) return std::unexpected(tmp);
  // Write-through: the rename is on the disk when the call returns.
  if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::unexpected(path);
#else
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(tmp);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      // A signal interrupted the call before anything was written, so it is retried.
      if (errno == EINTR) continue;
      ::close(fd);
      return std::unexpected(tmp);
    }
    // A write may be short; the loop continues from here.
    done += static_cast<size_t>(n);
  }
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced || ::rename(tmp.c_str(), path.c_str()) != 0) return std::unexpected(path);
  // The rename itself is durable only once its directory is.
  auto dir = path.parent_path();
  // A bare file name has no parent, so the current directory is flushed.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
#endif
  return {};
}

}  // namespace spa::app
