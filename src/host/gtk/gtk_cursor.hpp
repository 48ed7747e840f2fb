#pragma once

#include "host/window_attributes.hpp"

namespace tarvuno::host::gtk {

// The CSS name GDK knows the cursor shape by.
const char* cursor_name(CursorIcon icon);

}  // namespace tarvuno::host::gtk
