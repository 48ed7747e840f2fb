#pragma once

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "core/result.hpp"

namespace tarvuno::updater {

// A path from valid UTF-8 text, whatever the platform's narrow encoding is.
std::filesystem::path utf8_path(std::string_view text);

// A path as UTF-8 text; `Io` when the path holds something that has no UTF-8 form (a lone
// surrogate of a Windows path).
Result<std::string> utf8_text(const std::filesystem::path& path);

// "<message> (os error N)" for a file-system error.
std::string describe(const std::error_code& code);

// Turns the description of a failure into the update error a caller reports it as
// (`io_error`, `host_api_error`).
using ErrorFromText = Error (*)(std::string_view description);

// A file written anew; creating it empties a file of that name.
class OutputFile {
 public:
  static Result<OutputFile> create(const std::filesystem::path& path, ErrorFromText error);

  Result<void> write(std::span<const char> bytes);
  // Flushes and closes; a write the system only reports now fails here.
  Result<void> close();

 private:
  OutputFile(std::ofstream stream, ErrorFromText error)
      : stream_(std::move(stream)), error_(error) {}
  std::unexpected<Error> failure();

  std::ofstream stream_;
  ErrorFromText error_;
};

}  // namespace tarvuno::updater
