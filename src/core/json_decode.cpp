/*
 * Turns JSON text into typed values and hands failures back as errors with fixed wording. Text
 * passes a linear scan and then the library's parser; the resulting value is read by the `as`
 * specialisations, or by `Fields` for objects, whose `read` runs the decoder of each field it
 * recognises. `Fields` only points at the value it reads, so that value must outlive it. In the
 * other direction `dump` writes any value, and `append_string` gives the same text for a single
 * string.
 */
#include "core/json_decode.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/utf8_sequence.hpp"

namespace tarvuno::json {
namespace {

// Scalars are shown with their value, while arrays and objects are named by kind only, which keeps
// error messages short whatever the input held.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + value.dump();
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

// Tells a wrong kind from a wrong size: 1.5 or "7" is an invalid type, while -1 or 4294967296 read
// as u32 is an invalid value. The library keeps unsigned and signed integers as separate types,
// hence the two branches.
template <class Int>
Result<Int> integer(const Json& value, std::string_view expected) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // Compared at full width before narrowing; the cast alone would turn 4294967296 into 0 for a
    // u32.
    if (number > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      return std::unexpected(invalid_value(value, expected));
    }
    return static_cast<Int>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
        number > static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
      return std::unexpected(invalid_value(value, expected));
    }
    return static_cast<Int>(number);
  }
  return std::unexpected(invalid_type(value, expected));
}

// The library's message without its "[json.exception.<name>.<id>] " prefix.
std::string library_message(const Json::exception& error) {
  std::string_view text = error.what();
  // Only the first "] " ends the prefix, so brackets later in the message survive; text without
  // the prefix is returned whole.
  if (const auto end = text.find("] "); text.starts_with("[json.exception.") && end != text.npos) {
    text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// A linear scan for what the parser must never see: an array or object that opens deeper than
// kMaxDepth, and a NUL byte, which the parser would take for the end of the text.
std::optional<Error> refused_structure(std::string_view text) {
  std::size_t depth = 0, line = 1, column = 0;
  bool in_string = false, escaped = false;
  const auto at = [&] {
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
  };
  for (const char c : text) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
    }
    // Tested before the string state, so a NUL inside a string literal is refused too.
    if (c == '\0') return Error(DecodeFault::Syntax, "unexpected NUL byte" + at());
    if (in_string) {
      // The character after a backslash is skipped unread, so in `"a\"["` the escaped quote does
      // not end the string and the bracket is not counted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Arrays and objects share one count: 128 nested openings pass and the 129th is refused.
      if (++depth > kMaxDepth) return Error(DecodeFault::Syntax, "recursion limit exceeded" + at());
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace

Error missing_field(std::string_view name) {
  return Error(DecodeFault::MissingField, "missing field `" + std::string(name) + "`");
}

Error duplicate_field(std::string_view name) {
  return Error(DecodeFault::DuplicateField, "duplicate field `" + std::string(name) + "`");
}

Error invalid_type(const Json& got, std::string_view expected) {
  return Error(DecodeFault::InvalidType,
               "invalid type: " + describe(got) + ", expected " + std::string(expected));
}

Error invalid_value(const Json& got, std::string_view expected) {
  return Error(DecodeFault::InvalidValue,
               "invalid value: " + describe(got) + ", expected " + std::string(expected));
}

Error invalid_length(std::size_t length, std::string_view expected) {
  return Error(DecodeFault::InvalidLength,
               "invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

Error unknown_variant(std::string_view got, const std::vector<std::string_view>& expected) {
  std::string text = "unknown variant `" + std::string(got) + "`, ";
  if (expected.empty()) {
    text += "there are no variants";
  } else if (expected.size() == 1) {
    text += "expected `" + std::string(expected[0]) + "`";
  } else if (expected.size() == 2) {
    text += "expected `" + std::string(expected[0]) + "` or `" + std::string(expected[1]) + "`";
  } else {
    text += "expected one of ";
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i > 0) text += ", ";
      text += "`" + std::string(expected[i]) + "`";
    }
  }
  return Error(DecodeFault::UnknownVariant, std::move(text), std::string(got));
}

Error unknown_variant(std::string_view got, std::initializer_list<std::string_view> expected) {
  return unknown_variant(got, std::vector<std::string_view>(expected));
}

Error untagged_mismatch(std::string_view enum_name) {
  return Error(DecodeFault::UntaggedMismatch,
               "data did not match any variant of untagged enum " + std::string(enum_name));
}

Result<Json> parse(std::string_view text) {
  // Must come before the parser, which would otherwise build the deep value first.
  if (auto refused = refused_structure(text)) return std::unexpected(*std::move(refused));
  try {
    return Json::parse(text);
  } catch (const Json::exception& error) {
    return fail(DecodeFault::Syntax, library_message(error));
  }
}

std::string dump(const Json& value) {
  // The `replace` handler is what keeps this from throwing on bad UTF-8, as the library's default
  // handler does. No indentation is added, and non-ASCII characters stay as they are.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Copies runs of printable ASCII in one go and stops only at quotes, backslashes, control
// characters and bytes from 0x80 up. The escapes have to stay the same as the library's, or the
// result would differ from `dump`.
void append_string(std::string& out, std::string_view text) {
  constexpr std::string_view kHex = "0123456789abcdef";
  const std::size_t start = out.size();
  out.reserve(start + text.size() + 2);
  out += '"';
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t plain = at;
    while (plain < text.size() && static_cast<unsigned char>(text[plain]) >= 0x20 &&
           static_cast<unsigned char>(text[plain]) < 0x80 && text[plain] != '"' &&
           text[plain] != '\\') {
      ++plain;
    }
    out.append(text, at, plain - at);
    at = plain;
    if (at == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80) {
      const Utf8Sequence sequence = read_utf8_sequence(text, at);
      if (!sequence.valid) {
        // The library's replacement of what is not UTF-8 is the one to match.
        out.resize(start);
        out += dump(Json(std::string(text)));
        return;
      }
      out.append(text, at, sequence.length);
      at += sequence.length;
      continue;
    }
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Control characters without a short escape: 0x1F gives the digits 1 and f after the two
        // zeros.
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    ++at;
  }
  out += '"';
}

template <>
Result<std::string> as(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

template <>
Result<bool> as(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

template <>
Result<std::uint64_t> as(const Json& value) {
  return integer<std::uint64_t>(value, "u64");
}

template <>
Result<std::uint32_t> as(const Json& value) {
  return integer<std::uint32_t>(value, "u32");
}

template <>
Result<std::int32_t> as(const Json& value) {
  return integer<std::int32_t>(value, "i32");
}

template <>
Result<double> as(const Json& value) {
  // Integers are accepted too; those beyond 2^53 may be rounded.
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
  return value.get<double>();
}

template <>
Result<Json> as(const Json& value) {
  return value;
}

template <>
Result<std::vector<std::string>> as(const Json& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<std::string> items;
  items.reserve(value.size());
  // The first element that is not a string ends the decoding with its error, and no partial list
  // is returned.
  for (const Json& item : value) items.push_back(TRY(as<std::string>(item)));
  return items;
}

template <>
Result<std::pair<std::string, std::string>> as(const Json& value) {
  constexpr std::string_view kPair = "a tuple of size 2";
  if (!value.is_array()) return std::unexpected(invalid_type(value, kPair));
  if (value.size() < 2) return std::unexpected(invalid_length(value.size(), kPair));
  std::string first = TRY(as<std::string>(value[0]));
  std::string second = TRY(as<std::string>(value[1]));
  // Checked after both elements, so a wrong type in the first two is reported ahead of a surplus:
  // ["a", 1, "b"] fails on the 1, not on its length of 3.
  if (value.size() > 2) {
    return std::unexpected(invalid_length(value.size(), "fewer elements in array"));
  }
  return std::pair(std::move(first), std::move(second));
}

Result<Fields> Fields::of(const Json& value, std::string_view struct_name) {
  if (!value.is_object()) {
    return std::unexpected(invalid_type(value, "struct " + std::string(struct_name)));
  }
  return Fields(value);
}

Result<void> Fields::read(std::span<const Field> fields) const {
  // `sent[i]` belongs to `fields[i]`; both loops below count `index` alongside the fields to keep
  // that pairing.
  std::vector<bool> sent(fields.size(), false);
  for (const auto& [key, value] : object_->items()) {
    std::size_t index = 0;
    for (const Field& field : fields) {
      if (field.named(key)) {
        // The error gives the field's main name even when the alias was the key that came second.
        if (sent[index]) return std::unexpected(duplicate_field(field.name_));
        sent[index] = true;
        // Decoders write straight into their targets, so when a later field fails, the earlier
        // targets have already changed.
        TRY(field.decode_(value));
        break;
      }
      ++index;
    }
  }
  // Reached only once every recognised field has decoded, so a bad value is reported ahead of a
  // missing field.
  std::size_t index = 0;
  for (const Field& field : fields) {
    if (field.required_ && !sent[index]) return std::unexpected(missing_field(field.name_));
    ++index;
  }
  return {};
}

// Null pointer means absent; a field sent as null gives a pointer to a JSON null. The pointer
// leads into the object and lives no longer than it.
const Json* Fields::find(std::string_view name) const {
  const auto found = object_->find(name);
  return found == object_->end() ? nullptr : &*found;
}

Result<std::string> Fields::tag(std::string_view name,
                                const std::vector<std::string_view>& variants) const {
  std::string text = TRY(required<std::string>(name));
  if (std::find(variants.begin(), variants.end(), text) == variants.end()) {
    return std::unexpected(unknown_variant(text, variants));
  }
  return text;
}

Result<Tagged> tagged(const Json& value, std::string_view enum_name, std::string_view tag,
                      const std::vector<std::string_view>& variants) {
  // Tested ahead of `Fields::of`, which makes the same test but would word the error as a struct.
  if (!value.is_object()) {
    return std::unexpected(invalid_type(value, "internally tagged enum " + std::string(enum_name)));
  }
  const Fields fields = TRY(Fields::of(value, enum_name));
  std::string variant = TRY(fields.tag(tag, variants));
  return Tagged{fields, std::move(variant)};
}

}  // namespace tarvuno::json
