/*
 * Starts a child with posix_spawn, or with fork and execve when a file size limit must bind it
 * alone, collects its pipes in a poll loop and reaps it with waitpid. Each stream is a pair of
 * descriptors, where -1 marks an absent end. The child's ends are closed here right after the
 * start, because a pipe reports end of file only when no writer is left. The loop ends when the
 * collected pipes have closed or the time is up, and it sends the requested signal at most once on
 * the way.
 */
#include "tests/runtime/Child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace RuntimeTest {

namespace {

// One budget for the whole read loop: each poll gets what is left of it.
constexpr auto kTimeLimit = std::chrono::seconds(60);

// The child's end of one stream, and the parent's end when collected.
struct Stream {
  int childFd = -1;
  int parentFd = -1;
};

// Sink::closed matches no branch and keeps both ends at -1. The descriptors are close-on-exec, so
// the child keeps just the copies made by dup2 on its standard numbers.
Stream open(Sink sink, const std::string& file) {
  Stream stream;
  if (sink == Sink::file) {
    stream.childFd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (stream.childFd < 0) ADD_FAILURE() << file << ": " << std::strerror(errno);
  }
  if (sink == Sink::pipe || sink == Sink::closedPipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
    stream.childFd = fds[1];
    if (sink == Sink::pipe) {
      stream.parentFd = fds[0];
    } else {
      ::close(fds[0]);
    }
  } else if (sink == Sink::devFull) {
    stream.childFd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  }
  return stream;
}

// Records a step for the child and changes nothing in this process. Without the close, a stream
// with no descriptor would inherit the test's own.
void attach(posix_spawn_file_actions_t& actions, const Stream& stream, int target) {
  if (stream.childFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stream.childFd, target);
  } else {
    posix_spawn_file_actions_addclose(&actions, target);
  }
}

// The spec's variables, then the sanitizers' option variables that the spec does not set.
std::vector<std::string> environmentFor(const ChildSpec& spec) {
  std::vector<std::string> env = spec.env;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
    const std::string prefix = std::string(name) + "=";
    const bool set = std::any_of(env.begin(), env.end(), [&](const std::string& entry) {
      return entry.starts_with(prefix);
    });
    // The child gets this list as its whole environment, so what it needs from the test's own must
    // be copied.
    if (const char* value = std::getenv(name); value != nullptr && !set)
      env.push_back(prefix + value);
  }
  // ThreadSanitizer waits a second at exit while other threads run (and the runtime always has
  // its interrupt thread); the children's races are still reported without that wait.
  const auto tsan = std::find_if(env.begin(), env.end(), [](const std::string& entry) {
    return entry.starts_with("TSAN_OPTIONS=");
  });
  // Goes last because a later sanitizer option overrides an earlier one of the same name.
  if (tsan == env.end()) {
    env.push_back("TSAN_OPTIONS=atexit_sleep_ms=0");
  } else {
    *tsan += ":atexit_sleep_ms=0";
  }
  return env;
}

// The result points into `words`, which must stay alive and unchanged until the child has started.
// The null pointer marks the end for exec.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> result;
  for (auto& word : words)
    result.push_back(word.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ChildResult runChild(const ChildSpec& spec) {
  ChildResult result;
  // A child that ends by a fault or an abort must not leave core files behind.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);

  Stream out = open(spec.out, spec.outFile);
  Stream err = open(spec.err, "");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  attach(actions, out, STDOUT_FILENO);
  attach(actions, err, STDERR_FILENO);

  // Built before the fork, so that the child need not allocate memory between fork and exec, where
  // another thread's lock could block it forever.
  std::vector<std::string> argvWords{spec.argv0};
  argvWords.insert(argvWords.end(), spec.args.begin(), spec.args.end());
  std::vector<std::string> envWords = environmentFor(spec);
  auto argv = pointers(argvWords);
  auto envp = pointers(envWords);
  pid_t pid = -1;
  int error = 0;
  if (spec.fileSizeLimit) {
    // posix_spawn sets no resource limit, and setting it here would bind this process too.
    const rlimit limit{*spec.fileSizeLimit, *spec.fileSizeLimit};
    pid = ::fork();
    // Does by hand what the file actions do for posix_spawn.
    if (pid == 0) {
      const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (in >= 0) ::dup2(in, STDIN_FILENO);
      const std::pair<int, int> streams[] = {{out.childFd, STDOUT_FILENO},
                                             {err.childFd, STDERR_FILENO}};
      for (const auto& [from, to] : streams) {
        if (from >= 0) {
          ::dup2(from, to);
        } else {
          ::close(to);
        }
      }
      // Status 126 means the limit could not be set, 127 that the program could not be run. _exit
      // skips the exit handlers and the buffered output copied from the test process.
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
      ::execve(spec.path.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    if (pid < 0) error = errno;
  } else {
    error = ::posix_spawn(&pid, spec.path.c_str(), &actions, nullptr, argv.data(), envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : {out.childFd, err.childFd}) {
    if (fd >= 0) ::close(fd);
  }
  if (error != 0) {
    ADD_FAILURE() << "posix_spawn " << spec.path << ": " << std::strerror(error);
    for (int fd : {out.parentFd, err.parentFd}) {
      if (fd >= 0) ::close(fd);
    }
    return result;
  }

  bool interrupted = false;
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  std::vector<pollfd> open;
  if (out.parentFd >= 0) open.push_back({out.parentFd, POLLIN, 0});
  if (err.parentFd >= 0) open.push_back({err.parentFd, POLLIN, 0});
  while (!open.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Also keeps a negative timeout from poll, which would then wait without end.
    if (left.count() <= 0) {
      ADD_FAILURE() << "the child did not end in time; killed";
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(open.data(), open.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) {
      break;
    }
    for (auto it = open.begin(); it != open.end();) {
      // A hang-up sets revents too, though it was not asked for; read then returns 0 and the entry
      // is dropped.
      if (it->revents == 0) {
        ++it;
        continue;
      }
      char buffer[65536];
      const ssize_t n = ::read(it->fd, buffer, sizeof buffer);
      if (n > 0) {
        (it->fd == out.parentFd ? result.out : result.err).append(buffer, static_cast<size_t>(n));
        // Cleared so that a poll cut short by a signal does not lead to a read that blocks.
        it->revents = 0;
        ++it;
      } else if (n < 0 && errno == EINTR) {
        ++it;
      } else {
        ::close(it->fd);
        it = open.erase(it);
      }
    }
    // Searches all the text so far, so a match split over two reads is found.
    if (!interrupted && !spec.interruptWhenErrHas.empty() &&
        result.err.find(spec.interruptWhenErrHas) != std::string::npos) {
      ::kill(pid, spec.interruptSignal);
      interrupted = true;
    }
  }
  for (const auto& stream : open)
    ::close(stream.fd);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Without WUNTRACED, waitpid reports no stopped child, so a child that did not exit was ended by
  // a signal.
  result.exited = WIFEXITED(status);
  result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return result;
}

std::string describe(const ChildResult& result) {
  return (result.exited ? "exit status " : "signal ") + std::to_string(result.status) +
         "\n--- stdout (" + std::to_string(result.out.size()) + " bytes):\n" +
         result.out.substr(0, 2000) + "\n--- stderr:\n" + result.err.substr(0, 2000);
}

}  // namespace RuntimeTest
