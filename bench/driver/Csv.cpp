#include "bench/driver/Csv.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <system_error>

#include "bench/common/Format.hpp"
#include "bench/common/Text.hpp"
#include "bench/driver/files/Files.hpp"

namespace Bench::detail {

namespace {

[[noreturn]] void fail(const std::string& path, int error) {
  throw FileError("cannot write \"" + path + "\": " + std::generic_category().message(error));
}

// Holds an exclusive flock on the file while a record goes in, so that the cut after a failed
// write never takes a record of another run of this program appending at the same time.
class Lock {
 public:
  explicit Lock(int fd) noexcept : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  ~Lock() { ::flock(fd_, LOCK_UN); }

 private:
  int fd_;
};

// Appends the record whole or not at all: one write on a descriptor opened for appending (so
// that records of several processes never interleave), and when that write fails or falls
// short, the file is cut back to the size it had before the record.
void appendRecord(const std::string& path, std::initializer_list<std::string> fields) {
  std::string record;
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) record += ',';
    first = false;
    record += csvField(field);
  }
  record += "\r\n";

  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) fail(path, errno);
  int error = 0;
  {
    const Lock lock(fd);
    struct stat before {};
    const bool regular = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    std::size_t written = 0;
    while (written < record.size()) {
      const ssize_t n = ::write(fd, record.data() + written, record.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        break;
      }
      // A short write is retried for the rest only to learn why it fell short (the file-size
      // limit or a full disk); it seldom succeeds, and then the record is whole after all.
      written += static_cast<std::size_t>(n);
    }
    struct stat after {};
    if (error != 0 && written > 0 && regular && ::fstat(fd, &after) == 0 &&
        after.st_size == before.st_size + static_cast<off_t>(written)) {
      (void)::ftruncate(fd, before.st_size);
    }
  }
  const int closeError = ::close(fd) == 0 ? 0 : errno;
  if (error == 0) error = closeError;
  if (error != 0) fail(path, error);
}

}  // namespace

std::string csvField(std::string_view text) {
  if (!text.empty() && text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

void appendCsvHeader(const std::string& path) {
  appendRecord(path, {"Name", "Mean", "MeanLB", "MeanUB", "Stddev", "StddevLB", "StddevUB"});
}

void appendCsvRecord(const std::string& path, const Report& report) {
  appendRecord(path, {sanitizeUtf8(report.name), formatRoundTrip(report.mean.point),
                      formatRoundTrip(report.mean.lower), formatRoundTrip(report.mean.upper),
                      formatRoundTrip(report.stdDev.point), formatRoundTrip(report.stdDev.lower),
                      formatRoundTrip(report.stdDev.upper)});
}

}  // namespace Bench::detail
