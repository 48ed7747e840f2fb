/*
 * Decodes the bytes a child wrote, line by line or as one capture, leniently with a given encoding
 * and strictly as UTF-8 without one.
 */
#include "process/child_output.hpp"

namespace tarvuno::process {

namespace {

std::string decode_lossy(std::string_view bytes, const text::Encoding& encoding) {
  const std::string_view bom = encoding.bom();
  if (!bom.empty() && bytes.starts_with(bom)) bytes.remove_prefix(bom.size());
  return encoding.decode(bytes);
}

ChildEvent text_event(Stream stream, std::string text) {
  if (stream == Stream::standard_output) return Stdout{std::move(text)};
  return Stderr{std::move(text)};
}

}  // namespace

ChildEvent line_event(Stream stream, std::string_view line,
                      const std::optional<text::Encoding>& encoding) {
  if (encoding) return text_event(stream, decode_lossy(line, *encoding));
  Result<std::string> text = text::decode_utf8_strict(line);
  // Bad bytes cost only this line: the failure travels as an event, while decode_output fails for
  // the whole text.
  if (!text) return ErrorEvent{std::move(text.error().message)};
  return text_event(stream, std::move(*text));
}

Result<std::string> decode_output(std::string_view bytes,
                                  const std::optional<text::Encoding>& encoding) {
  if (encoding) return decode_lossy(bytes, *encoding);
  return text::decode_utf8_strict(bytes);
}

}  // namespace tarvuno::process
