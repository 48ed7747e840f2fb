#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

// The one place where JSON values are decoded into typed fields. Every failure carries the
// decoding text pages and callers rely on ("missing field `x`", "invalid type: …, expected …",
// "unknown variant `x`, expected one of …", "data did not match any variant of untagged enum X").
namespace tarvuno::json {

using Json = nlohmann::ordered_json;

// What went wrong; an `UnknownVariant` error names the variant it did not know in `subject`.
enum class DecodeFault {
  Syntax,
  MissingField,
  InvalidType,
  InvalidValue,
  InvalidLength,
  UnknownVariant,
  UntaggedMismatch,
};

Error missing_field(std::string_view name);
Error invalid_type(const Json& got, std::string_view expected);
Error invalid_value(const Json& got, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected);
Error unknown_variant(std::string_view got, std::initializer_list<std::string_view> expected);
Error unknown_variant(std::string_view got, const std::vector<std::string_view>& expected);
Error untagged_mismatch(std::string_view enum_name);

// Nesting deeper than this is refused before anything is built, so no later walk over a value
// can exhaust the stack.
inline constexpr std::size_t kMaxDepth = 128;

// Parses a whole JSON text. Fails with `Syntax` and the parser's message; text nested deeper than
// kMaxDepth fails with "recursion limit exceeded at line L column C", a NUL byte anywhere with
// "unexpected NUL byte at line L column C".
Result<Json> parse(std::string_view text);

// Compact JSON text of `value`; never fails: bytes that are not UTF-8 are replaced.
std::string dump(const Json& value);

// Decoders for single values; Option<T> is `optional` below, which treats null as absent.
template <class T>
Result<T> as(const Json& value);

template <>
Result<std::string> as(const Json& value);
template <>
Result<bool> as(const Json& value);
template <>
Result<std::uint64_t> as(const Json& value);
template <>
Result<std::uint32_t> as(const Json& value);
template <>
Result<std::int32_t> as(const Json& value);
template <>
Result<double> as(const Json& value);
template <>
Result<Json> as(const Json& value);
template <>
Result<std::vector<std::string>> as(const Json& value);
// A pair of strings is an array of exactly two.
template <>
Result<std::pair<std::string, std::string>> as(const Json& value);

// Reads the fields of one JSON object.
class Fields {
 public:
  // Fails with "invalid type: …, expected struct <name>" for anything but an object.
  static Result<Fields> of(const Json& value, std::string_view struct_name);

  const Json* find(std::string_view name) const;

  template <class T>
  Result<T> required(std::string_view name) const {
    const Json* value = find(name);
    if (value == nullptr) return std::unexpected(missing_field(name));
    return as<T>(*value);
  }

  // Absent and null both give nullopt.
  template <class T>
  Result<std::optional<T>> optional(std::string_view name) const {
    const Json* value = find(name);
    if (value == nullptr || value->is_null()) return std::optional<T>{};
    return std::optional<T>(TRY(as<T>(*value)));
  }

  // The string in `name`, which must be one of `variants`; serde's internally tagged enums.
  Result<std::string> tag(std::string_view name,
                          const std::vector<std::string_view>& variants) const;

  const Json& value() const { return *object_; }

 private:
  explicit Fields(const Json& object) : object_(&object) {}
  const Json* object_;
};

// One value of an internally tagged enum: an object whose `tag` field names its variant.
struct Tagged {
  Fields fields;
  std::string variant;
};

// Fails with "invalid type: …, expected internally tagged enum <name>" for anything but an
// object, "missing field `<tag>`" or "unknown variant `x`, expected …".
Result<Tagged> tagged(const Json& value, std::string_view enum_name, std::string_view tag,
                      const std::vector<std::string_view>& variants);

}  // namespace tarvuno::json
