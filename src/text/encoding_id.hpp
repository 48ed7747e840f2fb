#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tarvuno::text {

// Every encoding of the WHATWG Encoding Standard, in the standard's order.
enum class EncodingId : int {
  kUtf8,
  kIbm866,
  kIso8859_2,
  kIso8859_3,
  kIso8859_4,
  kIso8859_5,
  kIso8859_6,
  kIso8859_7,
  kIso8859_8,
  kIso8859_8I,
  kIso8859_10,
  kIso8859_13,
  kIso8859_14,
  kIso8859_15,
  kIso8859_16,
  kKoi8R,
  kKoi8U,
  kMacintosh,
  kWindows874,
  kWindows1250,
  kWindows1251,
  kWindows1252,
  kWindows1253,
  kWindows1254,
  kWindows1255,
  kWindows1256,
  kWindows1257,
  kWindows1258,
  kXMacCyrillic,
  kGbk,
  kGb18030,
  kBig5,
  kEucJp,
  kIso2022Jp,
  kShiftJis,
  kEucKr,
  kReplacement,
  kUtf16Be,
  kUtf16Le,
  kXUserDefined,
};

inline constexpr int kEncodingCount = static_cast<int>(EncodingId::kXUserDefined) + 1;

std::string_view canonical_name(EncodingId id);

// The label rules: ASCII whitespace around the label is ignored, letters match in any ASCII case.
std::optional<EncodingId> lookup_label(std::string_view label);

struct LabelEntry {
  std::string_view label;
  EncodingId id;
};

// The whole label table, sorted by label.
std::span<const LabelEntry> all_labels();

}  // namespace tarvuno::text
