#include "text/cjk_indexes.hpp"

#include <unicode/ucnv.h>

#include <memory>
#include <string>

namespace tarvuno::text {
namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr open_strict(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr converter(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  return converter;
}

// The one code point `bytes` decode to, or 0 when they are unmapped or decode to more.
char32_t decode_one(UConverter* converter, const std::string& bytes) {
  if (converter == nullptr) return 0;
  ucnv_reset(converter);
  UChar units[4];
  UChar* target = units;
  const char* source = bytes.data();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_toUnicode(converter, &target, units + 4, &source, bytes.data() + bytes.size(), nullptr, true,
                 &status);
  const auto length = target - units;
  if (U_FAILURE(status) || source != bytes.data() + bytes.size()) return 0;
  if (length == 1 && !U16_IS_SURROGATE(units[0])) return units[0];
  if (length == 2 && U16_IS_LEAD(units[0]) && U16_IS_TRAIL(units[1])) {
    return U16_GET_SUPPLEMENTARY(units[0], units[1]);
  }
  return 0;
}

bool is_private_use(char32_t code_point) {
  return code_point >= 0xE000 && code_point <= 0xF8FF;
}

std::string two_bytes(unsigned lead, unsigned trail) {
  return {static_cast<char>(lead), static_cast<char>(trail)};
}

std::vector<char32_t> build_jis0208() {
  // Shift_JIS reaches every pointer of the index, including the NEC and IBM rows.
  const ConverterPtr converter = open_strict("ibm-943_P15A-2003");
  std::vector<char32_t> index(11280, 0);
  for (unsigned pointer = 0; pointer < index.size(); ++pointer) {
    const unsigned lead = pointer / 188;
    const unsigned trail = pointer % 188;
    const unsigned lead_byte = lead < 0x1F ? lead + 0x81 : lead + 0xC1;
    const unsigned trail_byte = trail < 0x3F ? trail + 0x40 : trail + 0x41;
    const char32_t code_point = decode_one(converter.get(), two_bytes(lead_byte, trail_byte));
    if (!is_private_use(code_point)) index[pointer] = code_point;
  }
  return index;
}

std::vector<char32_t> build_jis0212() {
  const ConverterPtr converter = open_strict("euc-jp-2007");
  std::vector<char32_t> index(94 * 94, 0);
  for (unsigned pointer = 0; pointer < index.size(); ++pointer) {
    const std::string bytes = "\x8F" + two_bytes(pointer / 94 + 0xA1, pointer % 94 + 0xA1);
    const char32_t code_point = decode_one(converter.get(), bytes);
    if (!is_private_use(code_point)) index[pointer] = code_point;
  }
  return index;
}

std::vector<char32_t> build_euc_kr() {
  const ConverterPtr converter = open_strict("windows-949-2000");
  std::vector<char32_t> index(126 * 190, 0);
  for (unsigned pointer = 0; pointer < index.size(); ++pointer) {
    const char32_t code_point =
        decode_one(converter.get(), two_bytes(pointer / 190 + 0x81, pointer % 190 + 0x41));
    if (!is_private_use(code_point)) index[pointer] = code_point;
  }
  return index;
}

std::vector<char32_t> build_big5() {
  const ConverterPtr converter = open_strict("ibm-1375_P100-2008");
  std::vector<char32_t> index(126 * 157, 0);
  for (unsigned pointer = 0; pointer < index.size(); ++pointer) {
    const unsigned trail = pointer % 157;
    const unsigned trail_byte = trail < 0x3F ? trail + 0x40 : trail + 0x62;
    const char32_t code_point =
        decode_one(converter.get(), two_bytes(pointer / 157 + 0x81, trail_byte));
    if (!is_private_use(code_point)) index[pointer] = code_point;
  }
  return index;
}

std::vector<char32_t> build_gb18030() {
  const ConverterPtr converter = open_strict("gb18030");
  std::vector<char32_t> index(126 * 190, 0);
  for (unsigned pointer = 0; pointer < index.size(); ++pointer) {
    const unsigned trail = pointer % 190;
    const unsigned trail_byte = trail < 0x3F ? trail + 0x40 : trail + 0x41;
    index[pointer] = decode_one(converter.get(), two_bytes(pointer / 190 + 0x81, trail_byte));
  }
  // GB18030-2022 moved these from private use to their standard code points, and the
  // standard's index reads A3A0 as the ideographic space.
  const std::pair<unsigned, char32_t> corrections[] = {
      {0xA3A0, 0x3000}, {0xA6D9, 0xFE10}, {0xA6DA, 0xFE12}, {0xA6DB, 0xFE11}, {0xA6DC, 0xFE13},
      {0xA6DD, 0xFE14}, {0xA6DE, 0xFE15}, {0xA6DF, 0xFE16}, {0xA6EC, 0xFE17}, {0xA6ED, 0xFE18},
      {0xA6F3, 0xFE19}, {0xFE59, 0x9FB4}, {0xFE61, 0x9FB5}, {0xFE66, 0x9FB6}, {0xFE67, 0x9FB7},
      {0xFE6D, 0x9FB8}, {0xFE7E, 0x9FB9}, {0xFE90, 0x9FBA}, {0xFEA0, 0x9FBB},
  };
  for (const auto& [bytes, code_point] : corrections) {
    const unsigned trail = bytes & 0xFF;
    index[((bytes >> 8) - 0x81) * 190 + trail - (trail < 0x7F ? 0x40 : 0x41)] = code_point;
  }
  return index;
}

std::vector<char32_t> build_gb18030_ranges() {
  // Four-byte pointers below 39420 cover the rest of the BMP.
  const ConverterPtr converter = open_strict("gb18030");
  std::vector<char32_t> index(39420, 0);
  for (unsigned pointer = 0; pointer < index.size(); ++pointer) {
    const std::string bytes = {
        static_cast<char>(pointer / 12600 + 0x81), static_cast<char>(pointer / 1260 % 10 + 0x30),
        static_cast<char>(pointer / 10 % 126 + 0x81), static_cast<char>(pointer % 10 + 0x30)};
    index[pointer] = decode_one(converter.get(), bytes);
  }
  index[7457] = 0xE7C7;
  return index;
}

}  // namespace

const std::vector<char32_t>& jis0208_index() {
  static const std::vector<char32_t> index = build_jis0208();
  return index;
}

const std::vector<char32_t>& jis0212_index() {
  static const std::vector<char32_t> index = build_jis0212();
  return index;
}

const std::vector<char32_t>& euc_kr_index() {
  static const std::vector<char32_t> index = build_euc_kr();
  return index;
}

const std::vector<char32_t>& big5_index() {
  static const std::vector<char32_t> index = build_big5();
  return index;
}

const std::vector<char32_t>& gb18030_index() {
  static const std::vector<char32_t> index = build_gb18030();
  return index;
}

std::optional<char32_t> gb18030_ranges_code_point(unsigned pointer) {
  if (pointer >= 189000 && pointer <= 1237575) return 0x10000 + pointer - 189000;
  static const std::vector<char32_t> ranges = build_gb18030_ranges();
  if (pointer >= ranges.size() || ranges[pointer] == 0) return std::nullopt;
  return ranges[pointer];
}

}  // namespace tarvuno::text
