// The writer of the output files.
//
// Which rights it uses: the kernel resolves the path, never the program. The target is opened
// first with open(path, O_WRONLY | O_CREAT), so every check that a shell redirect would meet
// applies (permissions, fs.protected_symlinks and fs.protected_regular, a read-only file system,
// a directory in the way) and its error is reported as it is. Only a file opened that way is
// written, either through the open descriptor (in place) or by replacing it:
//
//   1. The file's directory is found from the open file itself: the directory named in `path`
//      when its entry is the very file that was opened (same device and inode, checked without
//      following a link), else the directory that /proc/self/fd names for the descriptor (a path
//      through symbolic links), checked the same way. The directory is then held open, so the
//      temporary file and the rename use it directly and no later change of a path component can
//      redirect them.
//   2. A temporary file ".NAME.tmp-XXXXXX" is created in that directory, given the file's owner,
//      group and permission bits, written whole and closed, and renamed over NAME in the same
//      directory. The rename never follows a link: it replaces exactly the entry that was opened.
//   3. The file is written in place (truncated, then written) when no directory can be found or
//      checked, when the file has more than one hard link or an access control list (a
//      replacement would cut the other names off or drop the list), when the temporary file
//      cannot get the old file's owner and group (for example a root-owned file that an
//      ordinary user may write), or when the directory takes no new file or refuses the rename
//      (no write permission on it, a sticky directory owned by someone else).
//
// A failure while the temporary file is written (a full disk, the file-size limit) fails the
// whole write and leaves the old file as it was; it never falls back to writing in place. A file
// that this write created and could not fill is removed again. Set-user-ID, set-group-ID and sticky
// bits are not carried over, as a write by an ordinary user would clear the first two.
//
// Every temporary file that exists, and a file that the write created and has not yet filled,
// is listed in a fixed table that removeOpenTemporaries() reads without allocating or locking,
// so that the end of the process by a signal removes them all. A new file is listed until its
// replacement has been renamed over it: a signal at any moment leaves either no file or the
// whole one.

#include "bench/driver/files/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>

#include "bench/driver/files/Files.hpp"

namespace Bench::Files {

namespace {

[[noreturn]] void fail(const std::string& path, int error) {
  throw FileError("cannot write \"" + path + "\": " + std::generic_category().message(error));
}

// ---- The table of temporary files -------------------------------------------------------------

enum SlotState : int { slotFree, slotPending, slotLive };

struct Slot {
  std::atomic<int> state{slotFree};
  int directory = -1;  // set before the state becomes slotLive
  char name[NAME_MAX + 1] = {};
};

constexpr int kSlotCount = 16;
Slot slots[kSlotCount];
std::atomic<bool> closing{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// A place in the table for one temporary file, taken before the file is created (so that an
// end by a signal waits for the creation to finish and then sees the file) and given back once
// the file is renamed or removed.
class TableEntry {
 public:
  // Takes a free slot. False when the process is ending by a signal; when the table is full the
  // entry holds no slot and the file goes unlisted.
  bool take() {
    for (Slot& slot : slots) {
      int expected = slotFree;
      if (slot.state.compare_exchange_strong(expected, slotPending)) {
        slot_ = &slot;
        break;
      }
    }
    if (closing.load()) {
      release();
      return false;
    }
    return true;
  }

  void publish(int directory, const std::string& name) {
    if (slot_ == nullptr || name.size() > NAME_MAX) return;
    slot_->directory = directory;
    std::memcpy(slot_->name, name.c_str(), name.size() + 1);
    slot_->state.store(slotLive);
  }

  void release() noexcept {
    if (slot_ != nullptr) slot_->state.store(slotFree);
    slot_ = nullptr;
  }

  ~TableEntry() { release(); }

 private:
  Slot* slot_ = nullptr;
};

// ---- Descriptors and names --------------------------------------------------------------------

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  ~Descriptor() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  // Closes the descriptor; 0 or the errno of the failed close.
  int close() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
  }
  void reset() noexcept { (void)close(); }

 private:
  int fd_;
};

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

// The directory that holds the open file `target`, held open, and the file's name in it.
struct Place {
  Descriptor directory;
  std::string name;
};

// `location` split into its directory and its last component, when that directory's entry of the
// name is the file `info` describes.
bool placeAt(const std::string& location, const struct stat& info, Place& place) {
  const std::size_t slash = location.rfind('/');
  std::string directory;
  std::string name;
  if (slash == std::string::npos) {
    directory = ".";
    name = location;
  } else {
    directory = slash == 0 ? "/" : location.substr(0, slash);
    name = location.substr(slash + 1);
  }
  if (name.empty() || name == "." || name == "..") return false;
  Descriptor fd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat entry {};
  if (!fd || ::fstatat(fd.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
      !sameFile(entry, info)) {
    return false;
  }
  place.directory = std::move(fd);
  place.name = std::move(name);
  return true;
}

bool findPlace(const std::string& path, int target, const struct stat& info, Place& place) {
  if (placeAt(path, info, place)) return true;
  // `path` goes through a symbolic link: the kernel knows where the open file lies.
  char resolved[PATH_MAX + 1];
  const std::string link = "/proc/self/fd/" + std::to_string(target);
  const ssize_t length = ::readlink(link.c_str(), resolved, PATH_MAX);
  if (length <= 0 || resolved[0] != '/') return false;
  return placeAt(std::string(resolved, static_cast<std::size_t>(length)), info, place);
}

// Removes the entry `place` names when it is still the file `info` describes.
void removeEntry(const Place& place, const struct stat& info) {
  struct stat entry {};
  if (::fstatat(place.directory.get(), place.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
      sameFile(entry, info)) {
    ::unlinkat(place.directory.get(), place.name.c_str(), 0);
  }
}

// Six letters or digits, from the kernel's random source (or the clock when that fails).
std::string randomSuffix() {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<unsigned> counter{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                        (static_cast<unsigned long>(::getpid()) << 20) ^ (counter++ * 2654435761u);
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ul + 1442695040888963407ul;
      mix ^= mix >> 29;
    }
  }
  std::string suffix;
  for (unsigned char byte : bytes)
    suffix += alphabet[byte % (sizeof alphabet - 1)];
  return suffix;
}

// ".NAME.tmp-XXXXXX", with NAME shortened where the whole would not fit in one name.
std::string temporaryName(const std::string& name) {
  std::string result = ".";
  result.append(name, 0, NAME_MAX - 1 - std::string_view(".tmp-XXXXXX").size());
  result += ".tmp-";
  result += randomSuffix();
  return result;
}

// ---- Writing ------------------------------------------------------------------------------------

enum class Outcome { replaced, inPlace, failed };

struct Result {
  Outcome outcome;
  int error = 0;
};

// Whether a replacement keeps what a write through the open file would keep.
bool replaceable(int target, const struct stat& info) {
  if (info.st_nlink != 1) return false;
  if (::fgetxattr(target, "system.posix_acl_access", nullptr, 0) >= 0) return false;
  return true;
}

Result replace(const Place& place, const struct stat& info, std::string_view content) {
  TableEntry entry;
  if (!entry.take()) return {Outcome::failed, EINTR};  // the process is ending by a signal
  std::string name;
  Descriptor temporary;
  for (int attempt = 0; attempt < 100 && !temporary; ++attempt) {
    name = temporaryName(place.name);
    temporary = Descriptor(::openat(place.directory.get(), name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!temporary && errno != EEXIST) break;
  }
  if (!temporary) {
    const int error = errno;
    // A directory that takes no new file still lets the open file be written.
    if (error == EACCES || error == EPERM || error == EROFS) return {Outcome::inPlace};
    return {Outcome::failed, error};
  }
  entry.publish(place.directory.get(), name);
  const auto discard = [&] { ::unlinkat(place.directory.get(), name.c_str(), 0); };

  struct stat made {};
  if (::fstat(temporary.get(), &made) != 0 ||
      ((made.st_uid != info.st_uid || made.st_gid != info.st_gid) &&
       ::fchown(temporary.get(), info.st_uid, info.st_gid) != 0) ||
      ::fchmod(temporary.get(), info.st_mode & 0777) != 0) {
    discard();
    return {Outcome::inPlace};
  }
  int error = writeAll(temporary.get(), content);
  const int closeError = temporary.close();
  if (error == 0) error = closeError;
  if (error != 0) {
    discard();
    return {Outcome::failed, error};
  }
  if (::renameat(place.directory.get(), name.c_str(), place.directory.get(), place.name.c_str()) !=
      0) {
    error = errno;
    discard();
    if (error == EACCES || error == EPERM || error == EBUSY) return {Outcome::inPlace};
    return {Outcome::failed, error};
  }
  return {Outcome::replaced};
}

// Writes through the open descriptor. A regular file is truncated first; a write that would pass
// the file-size limit is refused before anything is cut.
int writeInPlace(int target, const struct stat& info, std::string_view content) {
  if (S_ISREG(info.st_mode)) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        content.size() > limit.rlim_cur) {
      return EFBIG;
    }
    if (::ftruncate(target, 0) != 0) return errno;
  }
  const int error = writeAll(target, content);
  // Half a file is worse than none: a reader could take it for a whole one.
  if (error != 0 && S_ISREG(info.st_mode)) (void)::ftruncate(target, 0);
  return error;
}

}  // namespace

void writeFileAtomically(const std::string& path, std::string_view content) {
  if (path.empty()) throw FileError("cannot write a file with an empty name");

  // A file that this write creates is listed like a temporary file until it is filled, so that
  // an end by a signal removes it too. Its place in the table is taken before the file exists.
  TableEntry newFile;
  if (!newFile.take()) fail(path, EINTR);

  // Exactly the rights of open(path, O_WRONLY | O_CREAT); the first attempt tells whether the
  // file is new (a dangling link fails it, so its target is looked for before the second).
  constexpr int kFlags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY;
  bool created = true;
  Descriptor target(::open(path.c_str(), kFlags | O_EXCL, 0666));
  if (!target && errno == EEXIST) {
    struct stat before {};
    created = ::stat(path.c_str(), &before) != 0;
    target = Descriptor(::open(path.c_str(), kFlags, 0666));
  }
  if (!target) fail(path, errno);

  struct stat info {};
  if (::fstat(target.get(), &info) != 0) fail(path, errno);

  Place place;
  const bool placed = S_ISREG(info.st_mode) && findPlace(path, target.get(), info, place);
  if (created && placed) {
    newFile.publish(place.directory.get(), place.name);
  } else {
    newFile.release();
  }
  Result result{Outcome::inPlace};
  if (placed && replaceable(target.get(), info)) result = replace(place, info, content);
  if (result.outcome == Outcome::inPlace) {
    result.error = writeInPlace(target.get(), info, content);
    if (result.error == 0) result.error = target.close();
    if (result.error != 0) result.outcome = Outcome::failed;
  }
  if (result.outcome == Outcome::failed) {
    if (created && placed) removeEntry(place, info);
    fail(path, result.error);
  }
}

void checkWritable(const std::string& path, bool keepCreated) {
  if (path.empty()) throw FileError("cannot write a file with an empty name");

  TableEntry newFile;
  if (!newFile.take()) fail(path, EINTR);

  // The writer's two opens; O_NONBLOCK only keeps a device that waits for a line (a modem, a
  // tape) from holding the run up.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  bool created = true;
  Descriptor target(::open(path.c_str(), kFlags | O_EXCL, 0666));
  if (!target && errno == EEXIST) {
    struct stat before {};
    const bool exists = ::stat(path.c_str(), &before) == 0;
    if (exists && S_ISFIFO(before.st_mode)) {
      if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) fail(path, errno);
      return;
    }
    created = !exists;
    target = Descriptor(::open(path.c_str(), kFlags, 0666));
  }
  if (!target) fail(path, errno);
  if (!created || keepCreated) return;

  struct stat info {};
  Place place;
  if (::fstat(target.get(), &info) == 0 && S_ISREG(info.st_mode) &&
      findPlace(path, target.get(), info, place)) {
    newFile.publish(place.directory.get(), place.name);
    removeEntry(place, info);
  }
}

void removeOpenTemporaries() noexcept {
  closing.store(true);
  for (Slot& slot : slots) {
    // A slot that is pending belongs to a file being created at this moment: wait for it.
    for (int wait = 0; wait < 1000 && slot.state.load() == slotPending; ++wait) {
      const timespec pause{0, 1'000'000};
      ::nanosleep(&pause, nullptr);
    }
    if (slot.state.load() == slotLive) ::unlinkat(slot.directory, slot.name, 0);
  }
}

}  // namespace Bench::Files
