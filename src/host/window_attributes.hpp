#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/window_event.hpp"

namespace tarvuno::host {

// How insistently a window asks for the user's attention.
enum class UserAttention { Critical, Informational };

// The shapes the pointer can take over a window.
enum class CursorIcon {
  Default,
  Crosshair,
  Hand,
  Arrow,
  Move,
  Text,
  Wait,
  Help,
  Progress,
  NotAllowed,
  ContextMenu,
  Cell,
  VerticalText,
  Alias,
  Copy,
  NoDrop,
  Grab,
  Grabbing,
  AllScroll,
  ZoomIn,
  ZoomOut,
  EResize,
  NResize,
  NeResize,
  NwResize,
  SResize,
  SeResize,
  SwResize,
  WResize,
  EwResize,
  NsResize,
  NeswResize,
  NwseResize,
  ColResize,
  RowResize,
};

// A window icon: four bytes (red, green, blue, alpha) per pixel, row by row.
struct WindowIcon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

// One display of the desktop, in physical pixels.
struct Monitor {
  std::optional<std::string> name;
  PhysicalSize size;
  PhysicalPosition position;  // of the top-left corner, on the virtual screen
  double scale_factor = 1;
};

}  // namespace tarvuno::host
