/*
 * Maps labels to encodings and decodes bytes to UTF-8. An Encoding holds just the number of its
 * EncodingId; name, bom and decode turn it back into the id and choose by it, so decode is the
 * switch that leads to the single decoders. The two free functions at the end check UTF-8 without
 * replacing anything, both through find_utf8_fault.
 */
#include "text/encoding.hpp"

#include <string>

#include "text/cjk_decoders.hpp"
#include "text/encoding_id.hpp"
#include "text/table_decoders.hpp"
#include "text/utf8.hpp"

namespace tarvuno::text {
namespace {

EncodingId id_of(int index) {
  return static_cast<EncodingId>(index);
}

}  // namespace

std::optional<Encoding> Encoding::for_label(std::string_view label) {
  const std::optional<EncodingId> id = lookup_label(label);
  if (!id) return std::nullopt;
  return Encoding(static_cast<int>(*id));
}

Encoding Encoding::utf8() {
  return Encoding(static_cast<int>(EncodingId::kUtf8));
}

std::string_view Encoding::name() const {
  return canonical_name(id_of(index_));
}

std::string_view Encoding::bom() const {
  switch (id_of(index_)) {
    case EncodingId::kUtf8:
      return "\xEF\xBB\xBF";
    case EncodingId::kUtf16Le:
      return "\xFF\xFE";
    case EncodingId::kUtf16Be:
      return "\xFE\xFF";
    default:
      return {};
  }
}

std::string Encoding::decode(std::string_view bytes) const {
  const EncodingId id = id_of(index_);
  switch (id) {
    case EncodingId::kUtf8:
      return decode_utf8_lossy(bytes);
    case EncodingId::kUtf16Le:
      return decode_utf16(bytes, false);
    case EncodingId::kUtf16Be:
      return decode_utf16(bytes, true);
    case EncodingId::kReplacement:
      // The input is not decoded at all here: whatever its content and length, it becomes one
      // U+FFFD.
      return bytes.empty() ? std::string() : std::string(kReplacementUtf8);
    case EncodingId::kGbk:
    case EncodingId::kGb18030:
      return decode_gb18030(bytes);
    case EncodingId::kBig5:
      return decode_big5(bytes);
    case EncodingId::kEucJp:
      return decode_euc_jp(bytes);
    case EncodingId::kIso2022Jp:
      return decode_iso_2022_jp(bytes);
    case EncodingId::kShiftJis:
      return decode_shift_jis(bytes);
    case EncodingId::kEucKr:
      return decode_euc_kr(bytes);
    default:
      // Ids without a case above land here and must have a table, as the pointer is not checked; a
      // new multi-byte encoding needs its own case.
      return decode_single_byte(bytes, *single_byte_table(id));
  }
}

bool is_utf8(std::string_view bytes) {
  return !find_utf8_fault(bytes);
}

Result<std::string> decode_utf8_strict(std::string_view bytes) {
  const std::optional<Utf8Fault> fault = find_utf8_fault(bytes);
  if (!fault) return std::string(bytes);
  // Zero marks input that stopped inside a sequence, so the message gives no length.
  if (fault->error_len == 0) {
    return fail("incomplete utf-8 byte sequence from index " + std::to_string(fault->valid_up_to));
  }
  return fail("invalid utf-8 sequence of " + std::to_string(fault->error_len) +
              " bytes from index " + std::to_string(fault->valid_up_to));
}

}  // namespace tarvuno::text
