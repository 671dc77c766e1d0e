#include "bench/driver/files/AtomicFile.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "Support.hpp"
#include "bench/driver/files/Files.hpp"

namespace FilesTest {

using namespace Bench;
using namespace Bench::Files;
namespace {

using FilesTest::readFile;
using FilesTest::ScratchDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Expects writeFileAtomically(path, content) to throw a FileError whose message names `path`
// and says `reason`.
void expectWriteFails(const std::string& path, const std::string& content,
                      const std::string& reason) {
  try {
    writeFileAtomically(path, content);
    ADD_FAILURE() << "writing " << path << " did not fail";
  } catch (const FileError& error) {
    EXPECT_THAT(error.what(), HasSubstr("\"" + path + "\"")) << "the message names the file";
    EXPECT_THAT(error.what(), HasSubstr(reason));
  }
}

TEST(AtomicFile, CreatesAndReplacesWholeFilesLeavingNothingElse) {
  ScratchDir dir;
  const std::string path = dir.file("out.json");
  writeFileAtomically(path, "first");
  EXPECT_EQ(readFile(path), "first");
  writeFileAtomically(path, "second, longer than the first");
  EXPECT_EQ(readFile(path), "second, longer than the first");
  writeFileAtomically(path, "");
  EXPECT_EQ(readFile(path), "");
  EXPECT_THAT(dir.entries(), ElementsAre("out.json"));
}

TEST(AtomicFile, GivesNewFilesTheUmaskModeAndKeepsTheModeOfReplacedOnes) {
  ScratchDir dir;
  const mode_t previous = ::umask(027);
  writeFileAtomically(dir.file("new"), "x");
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("new").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);

  ASSERT_EQ(::chmod(dir.file("new").c_str(), 0604), 0);
  writeFileAtomically(dir.file("new"), "y");
  ASSERT_EQ(::stat(dir.file("new").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0604u);
}

TEST(AtomicFile, ReplacesTheTargetOfASymbolicLinkAndKeepsTheLink) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "real");
  FilesTest::writeFile(dir.file("real/report.html"), "old");
  std::filesystem::create_symlink("real/report.html", dir.path() / "link.html");
  writeFileAtomically(dir.file("link.html"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.html"));
  EXPECT_EQ(readFile(dir.file("real/report.html")), "new");
  EXPECT_THAT(dir.entries(), ElementsAre("link.html", "real"));
}

TEST(AtomicFile, WritesDevicesInPlaceWithoutReplacingThem) {
  writeFileAtomically("/dev/null", "discarded");
  struct stat info {};
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(AtomicFile, ReportsPathsThatCannotBeWritten) {
  ScratchDir dir;
  FilesTest::writeFile(dir.file("plain"), "");
  std::filesystem::create_directory(dir.path() / "sub");
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir.file("missing/out.json"), "No such file or directory"},
      {dir.file("plain/out.json"), "Not a directory"},
      {dir.file("sub"), "Is a directory"},
      {"/proc/morvent-out.json", ""},  // a file system that takes no new files, even from root
      {"/dev/full", "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    expectWriteFails(c.path, "content", c.reason);
  }
  EXPECT_THAT(dir.entries(), ElementsAre("plain", "sub"));
  EXPECT_THROW(writeFileAtomically("", "x"), FileError);
}

// The message of writing 100,000 bytes to `path` under a file-size limit of 4 KiB, with SIGXFSZ
// ignored as the program ignores it; empty when the write succeeds. The limit and the signal's
// disposition are restored before it returns.
std::string failureOfALargeWrite(const std::string& path) {
  struct rlimit saved {};
  if (::getrlimit(RLIMIT_FSIZE, &saved) != 0) return "getrlimit failed";
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  std::string failure;
  if (::setrlimit(RLIMIT_FSIZE, &small) != 0) {
    failure = "setrlimit failed";
  } else {
    try {
      writeFileAtomically(path, std::string(100000, 'x'));
    } catch (const FileError& error) {
      failure = error.what();
    }
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  }
  std::signal(SIGXFSZ, oldHandler);
  return failure;
}

// A file-size limit makes the kernel refuse writes past it, as a full disk does, on any file
// system and without privileges: the failed write must keep the old file and leave no
// temporary file behind.
TEST(AtomicFile, AFailedWriteKeepsTheOldFileAndRemovesTheTemporary) {
  ScratchDir dir;
  const std::string path = dir.file("out.json");
  FilesTest::writeFile(path, "previous run");

  const std::string failure = failureOfALargeWrite(path);

  EXPECT_THAT(failure, HasSubstr("\"" + path + "\""));
  EXPECT_THAT(failure, HasSubstr("File too large"));
  EXPECT_EQ(readFile(path), "previous run");
  EXPECT_THAT(dir.entries(), ElementsAre("out.json"));
}

// The writer has exactly the rights of open(path, O_WRONLY | O_CREAT): what that open refuses is
// refused with its error and nothing changes; what it allows is written, through the links the
// kernel follows, and the file keeps what a write into it would keep.
TEST(AtomicFile, UsesNoRightBeyondThoseOfOpeningThePath) {
  ScratchDir dir;
  const bool root = ::geteuid() == 0;

  // A dangling link: its target is created, as a shell redirect would create it.
  std::filesystem::create_symlink("made/by-link.json", dir.path() / "dangling");
  std::filesystem::create_directory(dir.path() / "made");
  writeFileAtomically(dir.file("dangling"), "through the link");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "dangling"));
  EXPECT_EQ(readFile(dir.file("made/by-link.json")), "through the link");

  // A file with two names is one file: both names show the new content.
  writeFile(dir.file("first"), "old");
  std::filesystem::create_hard_link(dir.path() / "first", dir.path() / "second");
  writeFileAtomically(dir.file("second"), "new for both");
  EXPECT_EQ(readFile(dir.file("first")), "new for both");

  if (root) {
    // Root can give the replacement the old file's owner and group, so it does.
    writeFile(dir.file("theirs"), "old");
    ASSERT_EQ(::chown(dir.file("theirs").c_str(), 65534, 65534), 0);
    writeFileAtomically(dir.file("theirs"), "new");
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("theirs").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(readFile(dir.file("theirs")), "new");
    std::cout << "[ skipped  ] read-only files and directories: root's open ignores permissions\n";
  } else {
    // A read-only file in a writable directory: refused, as open refuses it.
    writeFile(dir.file("read-only"), "keep");
    ASSERT_EQ(::chmod(dir.file("read-only").c_str(), 0444), 0);
    expectWriteFails(dir.file("read-only"), "x", "Permission denied");
    EXPECT_EQ(readFile(dir.file("read-only")), "keep");

    // A writable file in a directory that takes no new file is written in place.
    std::filesystem::create_directory(dir.path() / "locked");
    writeFile(dir.file("locked/open.json"), "old");
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
    writeFileAtomically(dir.file("locked/open.json"), "in place");
    EXPECT_EQ(readFile(dir.file("locked/open.json")), "in place");
    expectWriteFails(dir.file("locked/new.json"), "x", "Permission denied");
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0755), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "locked/new.json"));
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// A new file that cannot be filled is removed again, and a path whose name is as long as a name
// can be still gets its temporary file beside it.
TEST(AtomicFile, RemovesANewFileItCouldNotFillAndCopesWithLongNames) {
  ScratchDir dir;
  const std::string failure = failureOfALargeWrite(dir.file("new.json"));
  EXPECT_THAT(failure, HasSubstr("File too large"));
  EXPECT_THAT(dir.entries(), ElementsAre());

  const std::string longest(255, 'n');
  writeFileAtomically(dir.file(longest), "old");
  writeFileAtomically(dir.file(longest), "new");
  EXPECT_EQ(readFile(dir.file(longest)), "new");
  EXPECT_THAT(dir.entries(), ElementsAre(longest));
}

}  // namespace
}  // namespace FilesTest
