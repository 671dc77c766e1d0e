// The runtime's size reader (-K, -M) against the reference reader.

#include "bench/runtime/Options.hpp"
#include "fuzz/Fuzz.hpp"
#include "fuzz/SizeModel.hpp"

// Both readers get the same bytes and must agree on whether there is a size as well as on its
// value. A mismatch is printed before the check, showing both results.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = Fuzz::asText(data, size);
  const std::optional<std::size_t> read = Runtime::parseSize(text);
  const std::optional<std::size_t> expected = Fuzz::referenceSize(text);
  if (read != expected) {
    // The precision bounds the read, since a string_view need not end in NUL.
    std::fprintf(stderr, "size \"%.*s\": read %s%zu, expected %s%zu\n",
                 static_cast<int>(text.size()), text.data(), read ? "" : "nothing ",
                 read.value_or(0), expected ? "" : "nothing ", expected.value_or(0));
  }
  Fuzz::check(read == expected, "the size reader agrees with the reference reader");
  return 0;
}
