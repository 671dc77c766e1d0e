#pragma once

// Writing one output file so that it is either complete or not there at all.

#include <string>
#include <string_view>

namespace Bench::Files {

// Writes `content` to `path`. A regular file (new or existing) is written to a temporary file
// beside it, which is renamed over `path` only once every byte is written and the file is closed;
// on any failure the temporary file is removed and `path` is left as it was. An existing file
// that is not a regular file (a terminal, a pipe, /dev/null) is written in place, because it
// cannot be replaced. A symbolic link is followed: the file it names is replaced, not the link.
// Throws Bench::FileError naming `path` and the reason.
void writeFileAtomically(const std::string& path, std::string_view content);

}  // namespace Bench::Files
