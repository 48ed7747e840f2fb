#pragma once

#include <string>
#include <string_view>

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

}  // namespace tarvuno::process
