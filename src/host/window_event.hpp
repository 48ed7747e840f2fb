/*
 * Describes what happens to a native window as plain values. A WindowEvent holds exactly one of
 * these structs, and a WindowEventControl travels beside it, so listeners get the event as const
 * and still have a way to answer.
 */
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tarvuno::host {

struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  // Signed, unlike a size: a position left of or above the origin is negative.
  std::int32_t x = 0, y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

enum class Theme { Light, Dark };

struct Resized {
  PhysicalSize size;
};
struct Moved {
  PhysicalPosition position;
};
struct CloseRequested {};
// The host drops the window from its list on this event, after the listeners have run.
struct Destroyed {};
struct Focused {
  bool focused;
};
struct ScaleFactorChanged {
  double scale_factor;
  PhysicalSize size;
};
struct ThemeChanged {
  Theme theme;
};
struct FileDropHovered {
  std::vector<std::string> paths;
};
struct FileDropped {
  std::vector<std::string> paths;
};
struct FileDropCancelled {};

using WindowEvent =
    std::variant<Resized, Moved, CloseRequested, Destroyed, Focused, ScaleFactorChanged,
                 ThemeChanged, FileDropHovered, FileDropped, FileDropCancelled>;

// Handed to every listener of one event; a close request stays cancelled once any listener
// has prevented it.
class WindowEventControl {
 public:
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  bool close_prevented_ = false;
};

}  // namespace tarvuno::host
