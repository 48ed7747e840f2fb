#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvuno::single_instance {

// What a second launch hands to the running shell.
struct Handoff {
  std::vector<std::string> args;  // the sender's whole argument list, executable path first
  std::string cwd;

  bool operator==(const Handoff&) const = default;
};

// A message on the endpoint: tag and data length (4 bytes each, little-endian), then the data.
// The receiver answers every message it reads with `kAcknowledgement`.
inline constexpr std::uint32_t kHandoffTag = 1542;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kMaxDataSize = std::size_t{1} << 20;
inline constexpr std::uint32_t kAcknowledgement = 1;
// How long a later launch waits for the running shell to take its hand-off. One that takes
// longer is frozen or far behind: the launch then starts nothing and tells the person.
inline constexpr std::chrono::seconds kHandoffTimeout{5};

struct Header {
  std::uint32_t tag;
  std::uint32_t length;
};

std::array<char, 4> encode_u32(std::uint32_t value);
std::uint32_t decode_u32(const char* bytes);

std::string encode_message(std::uint32_t tag, std::string_view data);
Header decode_header(const std::array<char, kHeaderSize>& bytes);

// "<cwd>|<arg>|<arg>…" and one NUL.
std::string encode_handoff_data(std::string_view cwd, const std::vector<std::string>& args);
// Reads up to the first NUL, decodes UTF-8 with replacement and splits at every "|": the first
// piece is the directory, the rest are the arguments.
Handoff decode_handoff_data(std::string_view data);

}  // namespace tarvuno::single_instance
