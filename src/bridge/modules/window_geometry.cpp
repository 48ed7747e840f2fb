/*
 * Decodes the sizes and positions pages send, converts them to physical pixels and writes physical
 * values back as JSON. Decoding keeps the unit the page chose, because a logical value can only be
 * converted once a window's scale factor is known. The caller therefore holds a Size or Position
 * until it has that factor and then calls to_physical.
 */
#include "bridge/modules/window_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvuno::bridge {
namespace {

// Rounds halves away from zero, then limits to the range of Int before the cast, since casting an
// out-of-range double is undefined. For std::uint32_t, -12.4 gives 0 and 5e9 gives 4294967295. Int
// should stay at 32 bits or fewer: the largest 64-bit value has no exact double, so the upper
// bound would itself be out of range.
template <class Int>
Int rounded(double value) {
  const double clamped =
      std::clamp(std::round(value), static_cast<double>(std::numeric_limits<Int>::min()),
                 static_cast<double>(std::numeric_limits<Int>::max()));
  return static_cast<Int>(clamped);
}

// The `data` of a `type`-tagged value whose variants are "Physical" and "Logical".
Result<json::Tagged> unit_tagged(const json::Json& value, std::string_view enum_name) {
  return json::tagged(value, enum_name, "type", {"Physical", "Logical"});
}

// The unit tag and the numbers sit at different levels, as in {"type": "Logical", "data":
// {"width": 800, "height": 600}}. `struct_name` is the name handed to the inner reader for `data`.
Result<json::Fields> data_of(const json::Tagged& tagged, std::string_view struct_name) {
  const json::Json* data = tagged.fields.find("data");
  if (data == nullptr) return std::unexpected(json::missing_field("data"));
  return json::Fields::of(*data, struct_name);
}

}  // namespace

Result<Size> decode_size(const json::Json& value) {
  const json::Tagged size = TRY(unit_tagged(value, "Size"));
  if (size.variant == "Physical") {
    const json::Fields data = TRY(data_of(size, "PhysicalSize"));
    host::PhysicalSize physical;
    // Both sides are required, so a size with one of them missing is an error and not a zero.
    TRY(data.read({json::field("width", physical.width).required(),
                   json::field("height", physical.height).required()}));
    return physical;
  }
  // "Logical" is the one name left, as unit_tagged offers only two.
  const json::Fields data = TRY(data_of(size, "LogicalSize"));
  LogicalSize logical;
  TRY(data.read({json::field("width", logical.width).required(),
                 json::field("height", logical.height).required()}));
  return logical;
}

Result<Position> decode_position(const json::Json& value) {
  const json::Tagged position = TRY(unit_tagged(value, "Position"));
  if (position.variant == "Physical") {
    const json::Fields data = TRY(data_of(position, "PhysicalPosition"));
    host::PhysicalPosition physical;
    TRY(data.read(
        {json::field("x", physical.x).required(), json::field("y", physical.y).required()}));
    return physical;
  }
  const json::Fields data = TRY(data_of(position, "LogicalPosition"));
  LogicalPosition logical;
  TRY(data.read({json::field("x", logical.x).required(), json::field("y", logical.y).required()}));
  return logical;
}

// Physical sizes ignore the scale factor. A logical 333 x 200 at 1.5 is 499.5 x 300, which rounds
// to 500 x 300.
host::PhysicalSize to_physical(const Size& size, double scale_factor) {
  if (const auto* physical = std::get_if<host::PhysicalSize>(&size)) return *physical;
  const auto& logical = std::get<LogicalSize>(size);
  return {rounded<std::uint32_t>(logical.width * scale_factor),
          rounded<std::uint32_t>(logical.height * scale_factor)};
}

// Positions may be negative, hence the signed type: a logical x of -7 at 1.5 is -10.5 and rounds
// to -11.
host::PhysicalPosition to_physical(const Position& position, double scale_factor) {
  if (const auto* physical = std::get_if<host::PhysicalPosition>(&position)) return *physical;
  const auto& logical = std::get<LogicalPosition>(position);
  return {rounded<std::int32_t>(logical.x * scale_factor),
          rounded<std::int32_t>(logical.y * scale_factor)};
}

json::Json size_json(host::PhysicalSize size) {
  return {{"width", size.width}, {"height", size.height}};
}

json::Json position_json(host::PhysicalPosition position) {
  return {{"x", position.x}, {"y", position.y}};
}

json::Json monitor_json(const host::Monitor& monitor) {
  // A monitor without a name still has the `name` key, with null as its value.
  return {{"name", monitor.name ? json::Json(*monitor.name) : json::Json(nullptr)},
          {"size", size_json(monitor.size)},
          {"position", position_json(monitor.position)},
          {"scaleFactor", monitor.scale_factor}};
}

}  // namespace tarvuno::bridge
