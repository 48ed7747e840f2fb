#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "process/invocation.hpp"
#include "text/encoding.hpp"

// A child's output as the runner reports it: cut into lines, then decoded into their events.
namespace tarvuno::process {

// Cuts a child's output into lines, one read at a time. Within the bytes of the current read a
// line feed anywhere wins over an earlier carriage return; a carriage return ends a line only
// when no line feed follows in those bytes. Terminators stay part of the line. Bytes without any
// terminator are held until a later read ends the line, or until `finish`.
class LineSplitter {
 public:
  // Calls `emit(std::string_view line)` for each line the bytes of one read complete.
  template <class Emit>
  void feed(std::string_view bytes, Emit&& emit) {
    bool line_feed_ahead = true;
    while (!bytes.empty()) {
      std::size_t end = std::string_view::npos;
      if (line_feed_ahead) {
        end = bytes.find('\n');
        line_feed_ahead = end != std::string_view::npos;
      }
      if (end == std::string_view::npos) end = bytes.find('\r');
      if (end == std::string_view::npos) {
        pending_.append(bytes);
        return;
      }
      const std::string_view piece = bytes.substr(0, end + 1);
      bytes.remove_prefix(end + 1);
      if (pending_.empty()) {
        emit(piece);
      } else {
        pending_.append(piece);
        emit(std::string_view(pending_));
        pending_.clear();
      }
    }
  }

  // Emits the last line, which has no terminator, if there is one.
  template <class Emit>
  void finish(Emit&& emit) {
    if (pending_.empty()) return;
    emit(std::string_view(pending_));
    pending_.clear();
  }

 private:
  std::string pending_;
};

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
