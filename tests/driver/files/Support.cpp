/*
 * Gives the tests throwaway directories, whole-file reads and writes, and child processes with
 * captured output. run connects a child's standard output to a pipe, drains it to the end and only
 * then collects the exit status; readBack puts the interpreter and script in front and goes
 * through run. Setup and file errors throw, while a command that cannot be spawned yields status
 * -1.
 */
#include "Support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace FilesTest {

ScratchDir::ScratchDir() {
  // mkdtemp replaces the X's in place, so the string must be writable and afterwards holds the
  // real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "morvent-files-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code overload reports failures without throwing, as a destructor must not.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

CommandResult run(const std::vector<std::string>& arguments, const std::string& stderrFile) {
  int pipeFds[2];
  // Close-on-exec, so that a command spawned at the same time by another thread does not hold
  // this pipe open.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in this order in the child: the write end is copied to standard output before
  // the originals are closed.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  if (!stderrFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  std::vector<char*> argv;
  for (const std::string& a : arguments)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent's write end is closed next; while it stayed open, the read loop would never see end
  // of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  CommandResult result;
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return result;
  }
  char buffer[65536];
  // Reading comes before waiting, since a child that fills the pipe blocks until someone reads.
  for (;;) {
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

CommandResult readBack(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{MORVENT_PYTHON, MORVENT_READBACK_SCRIPT};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run(command);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Flushing here brings out write errors that the destructor would swallow.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace FilesTest
