/*
 * Turns a cursor shape into the CSS cursor keyword for it, through one switch with no state. The
 * result is a string literal, so the caller never frees it and may keep the pointer for as long as
 * the program runs.
 */
#include "host/gtk/gtk_cursor.hpp"

namespace tarvuno::host::gtk {

const char* cursor_name(CursorIcon icon) {
  switch (icon) {
    case CursorIcon::Default:
    // CSS calls the plain arrow "default", so both shapes end in the same keyword.
    case CursorIcon::Arrow:
      return "default";
    case CursorIcon::Crosshair:
      return "crosshair";
    // CSS names the link hand "pointer"; the enumerator's own name is not a CSS keyword.
    case CursorIcon::Hand:
      return "pointer";
    case CursorIcon::Move:
      return "move";
    case CursorIcon::Text:
      return "text";
    case CursorIcon::Wait:
      return "wait";
    case CursorIcon::Help:
      return "help";
    case CursorIcon::Progress:
      return "progress";
    case CursorIcon::NotAllowed:
      return "not-allowed";
    case CursorIcon::ContextMenu:
      return "context-menu";
    case CursorIcon::Cell:
      return "cell";
    case CursorIcon::VerticalText:
      return "vertical-text";
    case CursorIcon::Alias:
      return "alias";
    case CursorIcon::Copy:
      return "copy";
    case CursorIcon::NoDrop:
      return "no-drop";
    case CursorIcon::Grab:
      return "grab";
    case CursorIcon::Grabbing:
      return "grabbing";
    case CursorIcon::AllScroll:
      return "all-scroll";
    case CursorIcon::ZoomIn:
      return "zoom-in";
    case CursorIcon::ZoomOut:
      return "zoom-out";
    case CursorIcon::EResize:
      return "e-resize";
    case CursorIcon::NResize:
      return "n-resize";
    case CursorIcon::NeResize:
      return "ne-resize";
    case CursorIcon::NwResize:
      return "nw-resize";
    case CursorIcon::SResize:
      return "s-resize";
    case CursorIcon::SeResize:
      return "se-resize";
    case CursorIcon::SwResize:
      return "sw-resize";
    case CursorIcon::WResize:
      return "w-resize";
    case CursorIcon::EwResize:
      return "ew-resize";
    case CursorIcon::NsResize:
      return "ns-resize";
    case CursorIcon::NeswResize:
      return "nesw-resize";
    case CursorIcon::NwseResize:
      return "nwse-resize";
    case CursorIcon::ColResize:
      return "col-resize";
    case CursorIcon::RowResize:
      return "row-resize";
  }
  // Reached by a value that matches no case, such as an integer cast to the enum. With no default
  // label in the switch, a compiler that checks enum switches can still point out an enumerator
  // that has no case.
  return "default";
}

}  // namespace tarvuno::host::gtk
