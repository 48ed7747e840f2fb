// A message a second launch sends to the running shell: the frame header, then the hand-off data
// it carries, decoded as the endpoint does after reading them off the socket.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/fatal.hpp"
#include "single_instance/handoff.hpp"
#include "single_instance/handoff_line.hpp"
#include "text/encoding.hpp"

using namespace tarvuno;
using namespace tarvuno::single_instance;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < kHeaderSize) return 0;
  std::array<char, kHeaderSize> header_bytes{};
  std::memcpy(header_bytes.data(), input.data(), kHeaderSize);
  const Header header = decode_header(header_bytes);
  const std::string_view body = input.substr(kHeaderSize, header.length);

  const Handoff handoff = decode_handoff_data(body);
  CHECK(text::is_utf8(handoff.cwd), "the hand-off directory is not UTF-8");
  for (const auto& arg : handoff.args)
    CHECK(text::is_utf8(arg), "a hand-off argument is not UTF-8");
  // A sender always has its executable path as the first argument.
  if (!handoff.args.empty()) {
    CHECK(decode_handoff_data(encode_handoff_data(handoff.cwd, handoff.args)) == handoff,
          "the hand-off does not encode back to itself");
  }

  // What the running shell prints, one line whatever the hand-off holds, and what pages
  // receive; the event text is dumped strictly.
  const std::string line = format_handoff_line("fuzz", handoff.args, handoff.cwd);
  CHECK(line.find_first_of("\n\r") == line.size() - 1, "a hand-off line breaks in two");
  (void)handoff_payload(handoff.args, handoff.cwd).dump();
  return 0;
}
