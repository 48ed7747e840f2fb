// Seam: the texts' form is portable; the system's message for a code is posix/'s or win32/'s.
#pragma once

#include "core/result.hpp"

namespace tarvuno {

// "<system message> (os error N)" for an operating-system error code.
std::string os_error_text(int code);
Error os_error(int code);
// The calling thread's last operating-system error.
Error last_os_error();

}  // namespace tarvuno
