#include "bench/driver/files/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench/driver/files/Files.hpp"

namespace Bench::Files {

namespace {

[[noreturn]] void fail(const std::string& path, int error) {
  throw FileError("cannot write \"" + path + "\": " + std::generic_category().message(error));
}

// The process's file-creation mask, read without changing it (umask() can only be read by
// setting it, which would race with any other thread creating files).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
  }
  return 022;
}

// Writes all of `content` to `fd`, resuming after short writes and interrupted calls. Returns 0
// or the errno of the failed write.
int writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

void writeInPlace(const std::string& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) fail(path, errno);
  const int writeError = writeAll(fd, content);
  const int closeError = ::close(fd) == 0 ? 0 : errno;
  if (writeError != 0) fail(path, writeError);
  if (closeError != 0) fail(path, closeError);
}

// The file that a write to `path` replaces: `path` itself, or the end of its chain of symbolic
// links.
std::string replacedFile(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  std::vector<char> resolved(PATH_MAX + 1);
  if (::realpath(path.c_str(), resolved.data()) == nullptr) return path;  // dangling
  return resolved.data();
}

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view content) {
  if (path.empty()) throw FileError("cannot write a file with an empty name");

  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) fail(path, EISDIR);
  if (exists && !S_ISREG(existing.st_mode)) {
    writeInPlace(path, content);
    return;
  }

  const std::string target = replacedFile(path);
  // The temporary file lies in the target's directory: rename() replaces atomically only within
  // one file system.
  const std::size_t slash = target.rfind('/');
  const std::size_t split = slash == std::string::npos ? 0 : slash + 1;
  std::string temporary = target.substr(0, split) + "." + target.substr(split) + ".tmp-XXXXXX";

  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) fail(path, errno);

  // mkostemp creates the file readable by its owner only; give it the mode that an ordinary
  // creation would, or keep the mode of the file it replaces.
  const mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~currentUmask());
  int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
  if (error == 0) error = writeAll(fd, content);
  const int closeError = ::close(fd) == 0 ? 0 : errno;
  if (error == 0) error = closeError;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    fail(path, error);
  }
}

}  // namespace Bench::Files
