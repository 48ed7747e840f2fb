#include "core/json_decode.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvuno::json {
namespace {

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

template <class Int>
Result<Int> integer(const Json& value, std::string_view expected) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      return fail(invalid_value(value, expected));
    }
    return static_cast<Int>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
        number > static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
      return fail(invalid_value(value, expected));
    }
    return static_cast<Int>(number);
  }
  return fail(invalid_type(value, expected));
}

}  // namespace

std::string missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

std::string invalid_type(const Json& got, std::string_view expected) {
  return "invalid type: " + describe(got) + ", expected " + std::string(expected);
}

std::string invalid_value(const Json& got, std::string_view expected) {
  return "invalid value: " + describe(got) + ", expected " + std::string(expected);
}

std::string unknown_variant(std::string_view got, const std::vector<std::string_view>& expected) {
  std::string text = "unknown variant `" + std::string(got) + "`, ";
  if (expected.empty()) return text + "there are no variants";
  if (expected.size() == 1) return text + "expected `" + std::string(expected[0]) + "`";
  if (expected.size() == 2) {
    return text + "expected `" + std::string(expected[0]) + "` or `" + std::string(expected[1]) +
           "`";
  }
  text += "expected one of ";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i > 0) text += ", ";
    text += "`" + std::string(expected[i]) + "`";
  }
  return text;
}

std::string unknown_variant(std::string_view got,
                            std::initializer_list<std::string_view> expected) {
  return unknown_variant(got, std::vector<std::string_view>(expected));
}

std::string untagged_mismatch(std::string_view enum_name) {
  return "data did not match any variant of untagged enum " + std::string(enum_name);
}

template <>
Result<std::string> as(const Json& value) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  return value.get<std::string>();
}

template <>
Result<bool> as(const Json& value) {
  if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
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
  if (!value.is_number()) return fail(invalid_type(value, "f64"));
  return value.get<double>();
}

template <>
Result<Json> as(const Json& value) {
  return value;
}

template <>
Result<std::vector<std::string>> as(const Json& value) {
  if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const Json& item : value) {
    auto text = as<std::string>(item);
    if (!text) return std::unexpected(text.error());
    items.push_back(std::move(*text));
  }
  return items;
}

Result<Fields> Fields::of(const Json& value, std::string_view struct_name) {
  if (!value.is_object()) {
    return fail(invalid_type(value, "struct " + std::string(struct_name)));
  }
  return Fields(value);
}

const Json* Fields::find(std::string_view name) const {
  const auto found = object_->find(name);
  return found == object_->end() ? nullptr : &*found;
}

Result<std::string> Fields::tag(std::string_view name,
                                const std::vector<std::string_view>& variants) const {
  auto text = required<std::string>(name);
  if (!text) return text;
  if (std::find(variants.begin(), variants.end(), *text) == variants.end()) {
    return fail(unknown_variant(*text, variants));
  }
  return text;
}

Result<Tagged> tagged(const Json& value, std::string_view enum_name, std::string_view tag,
                      const std::vector<std::string_view>& variants) {
  if (!value.is_object()) {
    return fail(invalid_type(value, "internally tagged enum " + std::string(enum_name)));
  }
  auto fields = Fields::of(value, enum_name);
  auto variant = fields->tag(tag, variants);
  if (!variant) return std::unexpected(variant.error());
  return Tagged{*fields, std::move(*variant)};
}

}  // namespace tarvuno::json
