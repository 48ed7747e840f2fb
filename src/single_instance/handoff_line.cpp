#include "single_instance/handoff_line.hpp"

namespace tarvuno::single_instance {

namespace {

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string format_handoff_line(std::string_view product, const std::vector<std::string>& args,
                                std::string_view cwd) {
  std::string line(product);
  line += ", [";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ", ";
    append_quoted(line, args[i]);
  }
  line += "], ";
  line += cwd;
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
