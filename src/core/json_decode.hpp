#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

// The one place where JSON values are decoded into typed fields. Every failure carries the
// decoding text pages and callers rely on ("missing field `x`", "invalid type: …, expected …",
// "unknown variant `x`, expected one of …", "data did not match any variant of untagged enum X").
namespace tarvuno::json {

using Json = nlohmann::ordered_json;

std::string missing_field(std::string_view name);
std::string invalid_type(const Json& got, std::string_view expected);
std::string invalid_value(const Json& got, std::string_view expected);
std::string unknown_variant(std::string_view got, std::initializer_list<std::string_view> expected);
std::string unknown_variant(std::string_view got, const std::vector<std::string_view>& expected);
std::string untagged_mismatch(std::string_view enum_name);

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

// Reads the fields of one JSON object.
class Fields {
 public:
  // Fails with "invalid type: …, expected struct <name>" for anything but an object.
  static Result<Fields> of(const Json& value, std::string_view struct_name);

  const Json* find(std::string_view name) const;

  template <class T>
  Result<T> required(std::string_view name) const {
    const Json* value = find(name);
    if (value == nullptr) return fail(missing_field(name));
    return as<T>(*value);
  }

  // Absent and null both give nullopt.
  template <class T>
  Result<std::optional<T>> optional(std::string_view name) const {
    const Json* value = find(name);
    if (value == nullptr || value->is_null()) return std::optional<T>{};
    auto decoded = as<T>(*value);
    if (!decoded) return std::unexpected(decoded.error());
    return std::optional<T>(std::move(*decoded));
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
