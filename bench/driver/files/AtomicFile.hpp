#pragma once

// Writing one output file so that it is either complete or not there at all.

#include <string>
#include <string_view>

namespace Bench::Files {

// Writes `content` to `path` with no right beyond that of a plain open(path, O_WRONLY | O_CREAT):
// the kernel opens `path` first, following its symbolic links as it would for a shell redirect
// (a dangling link's target is created), and when that open fails, its error is the error and
// nothing is written. A regular file reached that way is then replaced through its own directory:
// the content goes to a temporary file beside it, which is renamed over it only once every byte is
// written and the file is closed, so that on any failure the old file is left as it was. When
// the replacement cannot keep what a write through the open file would keep (its owner and group,
// its other hard links, its access control list) or the directory takes no new file, the file is
// written in place instead, as are files that are no regular file (a terminal, a pipe,
// /dev/null). bench/driver/files/README.md describes the rules for users.
// Throws Bench::FileError naming `path` and the reason.
void writeFileAtomically(const std::string& path, std::string_view content);

// Whether writeFileAtomically(path, ...) could open `path`, found before anything is measured:
// the same open with the same rights, following links the same way, and then nothing is left of
// it. A file that the open created (a dangling link's target too) is removed again, under the
// same protection against an end by a signal as a file being written; an existing file is closed
// untouched (neither truncated nor written, its modification time kept); an existing pipe is only
// tested for the right to write, since opening and closing it would end its reader's input.
// Throws Bench::FileError with the message writeFileAtomically would give. What only a write can
// meet (a full disk, the file-size limit) is not found here. With `keepCreated`, a file that the
// open created stays, empty: for a file that others may append to at the same time, which its
// own write follows at once, so that removing it could take another process's records with it.
void checkWritable(const std::string& path, bool keepCreated = false);

// Removes every temporary file that a write in progress still holds, and makes later writes fail
// before they create one. For the end of the process by a signal: async-signal-safe, and it
// neither allocates nor waits for a lock (it waits at most about a second for a temporary file
// that another thread is creating at that moment).
void removeOpenTemporaries() noexcept;

}  // namespace Bench::Files
