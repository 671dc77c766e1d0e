// Loaded into the program under test with LD_PRELOAD: a rename of a temporary file (a name
// holding ".tmp-") first says so on standard error and then waits, so that a test can send a
// signal while the temporary file exists and is complete. Nothing else changes.

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

void pauseFor(const char* name) {
  if (name == nullptr || strstr(name, ".tmp-") == nullptr) return;
  static const char line[] = "paused before rename\n";
  (void)!write(STDERR_FILENO, line, sizeof line - 1);
  for (int i = 0; i < 300; ++i) {
    const timespec pause{0, 100'000'000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

extern "C" int renameat(int oldDirectory, const char* oldName, int newDirectory,
                        const char* newName) {
  using Real = int (*)(int, const char*, int, const char*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "renameat"));
  pauseFor(oldName);
  return real(oldDirectory, oldName, newDirectory, newName);
}

extern "C" int rename(const char* oldName, const char* newName) {
  using Real = int (*)(const char*, const char*);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "rename"));
  pauseFor(oldName);
  return real(oldName, newName);
}
