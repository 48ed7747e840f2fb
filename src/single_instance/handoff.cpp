/*
 * Builds the bytes of a message and takes them apart again. encode_handoff_data makes the data
 * that encode_message can put behind a header; on the way back, decode_header gives the length of
 * the data and decode_handoff_data splits it. The functions keep no state and do no input or
 * output.
 */
#include "single_instance/handoff.hpp"

#include "text/encoding.hpp"

namespace tarvuno::single_instance {

std::array<char, 4> encode_u32(std::uint32_t value) {
  std::array<char, 4> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Lowest byte first on any machine: 1542 is 0x0606 and becomes 06 06 00 00.
    bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return bytes;
}

std::uint32_t decode_u32(const char* bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // The cast to unsigned char keeps a byte such as 0xFF at 255 where char is signed.
    value |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return value;
}

std::string encode_message(std::uint32_t tag, std::string_view data) {
  std::string message;
  message.reserve(kHeaderSize + data.size());
  message.append(encode_u32(tag).data(), 4);
  message.append(encode_u32(static_cast<std::uint32_t>(data.size())).data(), 4);
  message.append(data);
  return message;
}

Header decode_header(const std::array<char, kHeaderSize>& bytes) {
  return Header{.tag = decode_u32(bytes.data()), .length = decode_u32(bytes.data() + 4)};
}

std::string encode_handoff_data(std::string_view cwd, const std::vector<std::string>& args) {
  std::string data(cwd);
  data += '|';
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) data += '|';
    data += args[i];
  }
  data += '\0';
  return data;
}

Handoff decode_handoff_data(std::string_view data) {
  const std::string text = text::Encoding::utf8().decode(data.substr(0, data.find('\0')));
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
    pieces.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  // The piece after the last bar, or the whole text when there is none, so `pieces` is never empty
  // and front() is valid. "/a|x|y" gives directory /a and arguments x and y.
  pieces.push_back(text.substr(start));

  Handoff handoff;
  handoff.cwd = std::move(pieces.front());
  handoff.args.assign(std::make_move_iterator(pieces.begin() + 1),
                      std::make_move_iterator(pieces.end()));
  return handoff;
}

}  // namespace tarvuno::single_instance
