/*
 * Decodes legacy multi-byte text in two steps: an ICU converter turns the bytes into UTF-16 units,
 * then to_utf8 re-encodes those units as UTF-8. Converters are opened on first use and kept per
 * thread and encoding, so no lock is needed, and each one is reset before it is handed out. Bad
 * input is dealt with during the conversion, by a callback that writes the replacement character
 * and lets ICU carry on.
 */
#include "text/icu_decoder.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <array>
#include <memory>
#include <vector>

#include "text/utf8.hpp"

namespace tarvuno::text {
namespace {

// The ICU converter closest to each encoding's index.
const char* converter_name(EncodingId id) {
  switch (id) {
    case EncodingId::kGbk:
    case EncodingId::kGb18030:
      return "gb18030";
    case EncodingId::kBig5:
      return "ibm-1375_P100-2008";
    case EncodingId::kEucJp:
      return "euc-jp-2007";
    case EncodingId::kIso2022Jp:
      return "ISO_2022,locale=ja,version=0";
    case EncodingId::kShiftJis:
      return "ibm-943_P15A-2003";
    case EncodingId::kEucKr:
      return "windows-949-2000";
    default:
      return nullptr;
  }
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

struct CallbackContext {
  bool euro_for_0x80;
};

// Every malformed or unmapped sequence becomes U+FFFD. The gb18030 decoder of the standard
// reads a lone 0x80 as the euro sign, which ICU's converter rejects.
void replace_malformed(const void* context, UConverterToUnicodeArgs* args, const char* code_units,
                       int32_t length, UConverterCallbackReason reason, UErrorCode* status) {
  // ICU also calls this when a converter is reset, closed or cloned; there is no sequence to
  // replace then, so nothing may be written.
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  const auto* options = static_cast<const CallbackContext*>(context);
  const bool euro =
      options->euro_for_0x80 && length == 1 && static_cast<unsigned char>(code_units[0]) == 0x80;
  const UChar replacement = euro ? 0x20AC : 0xFFFD;
  *status = U_ZERO_ERROR;
  // ICU enters with the error already in the status, and its functions do nothing on a failed
  // status. Without the clearing above, this write would be lost and the conversion would stop at
  // the bad sequence.
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

// The converters keep only the address of their context, so both contexts need static storage.
constexpr CallbackContext kPlain{false};
constexpr CallbackContext kGb18030{true};

UConverter* converter_for(EncodingId id) {
  thread_local std::array<ConverterPtr, kEncodingCount> converters;
  ConverterPtr& slot = converters[static_cast<int>(id)];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    // The slot is filled only once the callback is installed; a failure on the way closes the
    // converter and leaves the slot empty, so the next call tries again.
    ConverterPtr converter(ucnv_open(converter_name(id), &status));
    if (U_FAILURE(status)) return nullptr;
    const bool gb = id == EncodingId::kGbk || id == EncodingId::kGb18030;
    ucnv_setToUCallBack(converter.get(), replace_malformed, gb ? &kGb18030 : &kPlain, nullptr,
                        nullptr, &status);
    if (U_FAILURE(status)) return nullptr;
    slot = std::move(converter);
  }
  // Drops what the previous text left behind, such as the character set an ISO-2022-JP escape
  // sequence had switched to.
  ucnv_reset(slot.get());
  return slot.get();
}

std::string to_utf8(const UChar* units, int32_t length) {
  std::string out;
  // One unit needs at most three bytes and a surrogate pair four for two units, so the string
  // never has to grow.
  out.reserve(static_cast<std::size_t>(length) * 3);
  for (int32_t i = 0; i < length;) {
    UChar32 code_point;
    U16_NEXT(units, i, length, code_point);
    if (U_IS_SURROGATE(code_point)) code_point = 0xFFFD;
    append_utf8(out, static_cast<char32_t>(code_point));
  }
  return out;
}

}  // namespace

std::string decode_with_icu(EncodingId id, std::string_view bytes) {
  UConverter* converter = converter_for(id);
  if (converter == nullptr) {
    return bytes.empty() ? std::string() : std::string(kReplacementUtf8);
  }
  // Two UTF-16 units per byte cover every converter: no sequence yields more.
  std::vector<UChar> units(bytes.size() * 2 + 2);
  const char* source = bytes.data();
  UChar* target = units.data();
  UErrorCode status = U_ZERO_ERROR;
  // The `true` marks the end of the input, so a sequence cut off there goes to the callback
  // instead of being held back for a next call.
  ucnv_toUnicode(converter, &target, units.data() + units.size(), &source,
                 bytes.data() + bytes.size(), nullptr, true, &status);
  return to_utf8(units.data(), static_cast<int32_t>(target - units.data()));
}

}  // namespace tarvuno::text
