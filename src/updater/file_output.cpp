#include "updater/file_output.hpp"

#include <cerrno>
#include <exception>

#include "updater/update_error.hpp"

namespace tarvuno::updater {

std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

Result<std::string> utf8_text(const std::filesystem::path& path) {
  try {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::exception& failure) {
    return std::unexpected(io_error(failure.what()));
  }
}

std::string describe(const std::error_code& code) {
  return code.message() + " (os error " + std::to_string(code.value()) + ")";
}

namespace {

// The error of the stream operation that just failed; the library does not always leave one.
std::error_code last_stream_error() {
  return {errno != 0 ? errno : EIO, std::generic_category()};
}

}  // namespace

Result<OutputFile> OutputFile::create(const std::filesystem::path& path, ErrorFromText error) {
  errno = 0;
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  if (!stream.is_open()) return std::unexpected(error(describe(last_stream_error())));
  return OutputFile(std::move(stream), error);
}

Result<void> OutputFile::write(std::span<const char> bytes) {
  errno = 0;
  stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!stream_) return failure();
  return {};
}

Result<void> OutputFile::close() {
  errno = 0;
  stream_.close();
  if (!stream_) return failure();
  return {};
}

std::unexpected<Error> OutputFile::failure() {
  return std::unexpected(error_(describe(last_stream_error())));
}

}  // namespace tarvuno::updater
