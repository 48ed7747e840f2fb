// A child's output cut into lines. The first byte seeds the sizes of the reads the rest arrives
// in; the lines must give back every byte in order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/fatal.hpp"
#include "process/child_output.hpp"

using namespace tarvuno;
using namespace tarvuno::process;

namespace {

// Lines keep their terminators, so no line is empty and a line feed can only be the last
// character. The unterminated rest may hold neither a line feed nor a carriage return.
void check_line(std::string_view line, bool terminated) {
  CHECK(!line.empty(), "an empty line");
  const std::size_t line_feed = line.find('\n');
  CHECK(line_feed == std::string_view::npos || line_feed == line.size() - 1,
        "a line feed inside a line");
  if (terminated) {
    CHECK(line.back() == '\n' || line.back() == '\r', "a line without its terminator");
  } else {
    CHECK(line.find_first_of("\r\n") == std::string_view::npos, "a terminator in the last line");
  }
  (void)line_event(Stream::standard_output, line, std::nullopt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  // Seeding from the input makes the read sizes repeatable: the same input is cut the same way on
  // each run.
  std::uint32_t state = static_cast<unsigned char>(input[0]);
  std::string_view rest = input.substr(1);

  LineSplitter splitter;
  std::string joined;
  while (!rest.empty()) {
    state = state * 1103515245u + 12345u;
    // Reads are 1 to 64 bytes, capped by what is left, so each pass makes progress. A seed of 0
    // gives state 12345, whose upper half is 0, so the first read is 1 byte.
    const std::size_t read = std::min<std::size_t>(rest.size(), 1 + (state >> 16) % 64);
    splitter.feed(rest.substr(0, read), [&](std::string_view line) {
      check_line(line, true);
      joined.append(line);
    });
    rest.remove_prefix(read);
  }
  // Must follow the last feed: it hands over the bytes still waiting for a terminator.
  splitter.finish([&](std::string_view line) {
    check_line(line, false);
    joined.append(line);
  });
  CHECK(joined == input.substr(1), "the lines do not give back the output");
  return 0;
}
