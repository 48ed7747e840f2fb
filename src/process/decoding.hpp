#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "process/invocation.hpp"
#include "text/encoding.hpp"

namespace tarvuno::process {

enum class Stream { standard_output, standard_error };

// One output line as its event. With an encoding, a byte-order mark of that encoding at the
// start of the line is dropped and malformed bytes are replaced; without one the line must be
// strict UTF-8, and a line that is not becomes an `ErrorEvent` with the decoder's text.
ChildEvent line_event(Stream stream, std::string_view line,
                      const std::optional<text::Encoding>& encoding);

// A whole captured output, decoded by the same rules; invalid UTF-8 without an encoding fails.
Result<std::string> decode_output(std::string_view bytes,
                                  const std::optional<text::Encoding>& encoding);

}  // namespace tarvuno::process
