#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

// The one place where JSON values are decoded into typed fields. Every failure carries the
// decoding text pages and callers rely on ("missing field `x`", "duplicate field `x`",
// "invalid type: …, expected …", "unknown variant `x`, expected one of …", "data did not match
// any variant of untagged enum X").
namespace tarvuno::json {

using Json = nlohmann::ordered_json;

// What went wrong; an `UnknownVariant` error names the variant it did not know in `subject`.
enum class DecodeFault {
  Syntax,
  MissingField,
  DuplicateField,
  InvalidType,
  InvalidValue,
  InvalidLength,
  UnknownVariant,
  UntaggedMismatch,
};

Error missing_field(std::string_view name);
Error duplicate_field(std::string_view name);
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

// Appends `text` as a JSON string literal, exactly as `dump` writes that string, without making
// a value of it first.
void append_string(std::string& out, std::string_view text);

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

namespace detail {
// What a field holds: T itself, or the T a `std::optional<T>` field may hold.
template <class T>
struct OptionalValue {
  using type = T;
};
template <class T>
struct OptionalValue<std::optional<T>> {
  using type = T;
};
}  // namespace detail

// One field of a struct as `Fields::read` takes it: the name it is sent under, an alias it may
// be sent under instead, whether it must be sent, and what puts its value in place.
class Field {
 public:
  using Decode = std::function<Result<void>(const Json& value)>;

  Field(std::string_view name, Decode decode) : name_(name), decode_(std::move(decode)) {}

  Field required() && {
    required_ = true;
    return std::move(*this);
  }
  // Sent under both its name and its alias, the field is a duplicate.
  Field alias(std::string_view alias) && {
    alias_ = alias;
    return std::move(*this);
  }

 private:
  friend class Fields;
  bool named(std::string_view key) const {
    return key == name_ || (!alias_.empty() && key == alias_);
  }

  std::string_view name_;
  std::string_view alias_;
  bool required_ = false;
  Decode decode_;
};

// The field `name` decoded by `decode` (a function of the value giving a Result) into `target`.
// Absent, `target` keeps what it holds; a `std::optional` target takes null as none.
template <class T, class Decoder>
Field field(std::string_view name, T& target, Decoder decode) {
  return Field(name, [&target, decode = std::move(decode)](const Json& value) -> Result<void> {
    if constexpr (!std::is_same_v<typename detail::OptionalValue<T>::type, T>) {
      if (value.is_null()) {
        target.reset();
        return {};
      }
    }
    target = TRY(decode(value));
    return {};
  });
}

// The field `name` decoded by `as` into `target`.
template <class T>
Field field(std::string_view name, T& target) {
  return field(name, target, [](const Json& value) {
    return as<typename detail::OptionalValue<T>::type>(value);
  });
}

// Reads the fields of one JSON object.
class Fields {
 public:
  // Fails with "invalid type: …, expected struct <name>" for anything but an object.
  static Result<Fields> of(const Json& value, std::string_view struct_name);

  // Reads a struct the way a derived deserializer does: the fields it knows in the order they
  // were sent, so the first that fails is the error, and one sent twice (under its name and its
  // alias) is "duplicate field `name`"; then the first required field, in the order given, that
  // was not sent is "missing field `name`". Fields it does not know are left alone.
  Result<void> read(std::span<const Field> fields) const;
  Result<void> read(std::initializer_list<Field> fields) const {
    return read(std::span(fields.begin(), fields.size()));
  }

  // Single fields by name, wherever they stand: the tag of an enum and the content beside it, or
  // a document read a field at a time, where which fault is told first is the reader's choice.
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

  // The string in `name`, which must be one of `variants`: the tag of an internally tagged enum.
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
