#pragma once

#include <variant>

#include "core/json_decode.hpp"
#include "core/result.hpp"
#include "host/window_attributes.hpp"
#include "host/window_event.hpp"

// The sizes and positions pages give in logical or physical pixels, and the physical values the
// Window module answers with.
namespace tarvuno::bridge {

struct LogicalSize {
  double width = 0, height = 0;
};
struct LogicalPosition {
  double x = 0, y = 0;
};

using Size = std::variant<LogicalSize, host::PhysicalSize>;
using Position = std::variant<LogicalPosition, host::PhysicalPosition>;

// `type` "Logical" with float `width` and `height` in `data`, or "Physical" with unsigned 32-bit
// ones.
Result<Size> decode_size(const json::Json& value);
// `type` "Logical" with float `x` and `y` in `data`, or "Physical" with signed 32-bit ones.
Result<Position> decode_position(const json::Json& value);

// Logical values are multiplied by the scale factor, rounded and kept within the physical type.
host::PhysicalSize to_physical(const Size& size, double scale_factor);
host::PhysicalPosition to_physical(const Position& position, double scale_factor);

json::Json size_json(host::PhysicalSize size);
json::Json position_json(host::PhysicalPosition position);
json::Json monitor_json(const host::Monitor& monitor);

}  // namespace tarvuno::bridge
