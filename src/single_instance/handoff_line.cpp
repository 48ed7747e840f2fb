#include "single_instance/handoff_line.hpp"

#include <cstdio>

#include "text/utf8.hpp"

namespace tarvuno::single_instance {

namespace {

// Control characters (C0, DEL, C1) and the Unicode line and paragraph separators: any of them
// could end or break a line for whoever reads the output.
bool needs_escape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Appends `text` with every character `needs_escape` picks written as "\u" and four hex digits,
// and, when `quoted`, with backslashes and double quotes escaped by a backslash.
void append_escaped(std::string& out, std::string_view text, bool quoted) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    const std::optional<char32_t> c = text::next_code_point(text, at);
    if (c && needs_escape(*c)) {
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(*c));
      out += escape;
      continue;
    }
    if (quoted && c && (*c == '"' || *c == '\\')) out += '\\';
    out.append(text.substr(start, at - start));
  }
}

}  // namespace

std::string format_handoff_line(std::string_view product, const std::vector<std::string>& args,
                                std::string_view cwd) {
  std::string line(product);
  line += ", [";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ", ";
    line += '"';
    append_escaped(line, args[i], true);
    line += '"';
  }
  line += "], ";
  append_escaped(line, cwd, false);
  line += '\n';
  return line;
}

json::Json handoff_payload(const std::vector<std::string>& args, const std::string& cwd) {
  json::Json payload = json::Json::object();
  payload["args"] = args;
  payload["cwd"] = cwd;
  return payload;
}

}  // namespace tarvuno::single_instance
