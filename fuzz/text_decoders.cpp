// Every decoder of the text library: the first byte picks the encoding, the rest is decoded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/fatal.hpp"
#include "text/encoding.hpp"
#include "text/encoding_id.hpp"
#include "text/utf8.hpp"

using namespace tarvuno;
using namespace tarvuno::text;

namespace {

// Depends on the order of the enumerators: the run from kIbm866 to kXMacCyrillic must hold
// single-byte encodings alone, and kXUserDefined is tested apart.
bool is_single_byte(EncodingId id) {
  return (id >= EncodingId::kIbm866 && id <= EncodingId::kXMacCyrillic) ||
         id == EncodingId::kXUserDefined;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), which is right for valid UTF-8
// only: C3 A9 counts one, for the C3.
std::size_t code_points(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  // The remainder turns any first byte into an id below kEncodingCount; empty input has to be gone
  // by then.
  const auto id = static_cast<EncodingId>(static_cast<unsigned char>(input[0]) % kEncodingCount);
  const std::string_view bytes = input.substr(1);
  const auto encoding = Encoding::for_label(canonical_name(id));
  CHECK(encoding, "a canonical name is not a label");

  const std::string decoded = encoding->decode(bytes);
  CHECK(is_utf8(decoded), "decoded text is not UTF-8");
  if (is_single_byte(id)) {
    // A byte without a mapping must yield one character as well, or the counts differ.
    CHECK(code_points(decoded) == bytes.size(), "a single-byte decoder lost or added characters");
  }
  if (id == EncodingId::kUtf8) {
    const bool valid = is_utf8(bytes);
    // Valid bytes must come back unchanged, a leading byte order mark included.
    CHECK(valid == (decoded == bytes), "lossy UTF-8 changed valid text or kept invalid text");
    CHECK(valid == decode_utf8_strict(bytes).has_value(), "strict and lossy UTF-8 disagree");
    CHECK(valid == !find_utf8_fault(bytes), "the fault finder disagrees with the validator");
  }

  // The same bytes serve again as a label, whichever encoding was picked above.
  if (const auto named = Encoding::for_label(bytes)) {
    CHECK(Encoding::for_label(named->name()) == named, "an encoding's name names another one");
  }
  return 0;
}
