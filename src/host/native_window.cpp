/*
 * Writes a page call out as one script expression, such as `(f)(1,"a")` for a JSON 1 and a string
 * a.
 */
#include "host/native_window.hpp"

#include <utility>

#include "core/json_decode.hpp"

namespace tarvuno::host {

std::string page_call_script(const PageCall& call) {
  // Four parentheses, then two quotes and a comma per argument; escapes can need more, and the
  // string then grows.
  std::size_t size = call.function.size() + 4;
  for (const PageArgument& argument : call.arguments) size += argument.text.size() + 3;
  std::string script;
  script.reserve(size);
  script += '(';
  script += call.function;
  script += ")(";
  bool first = true;
  for (const PageArgument& argument : call.arguments) {
    if (!std::exchange(first, false)) script += ',';
    if (argument.kind == PageArgument::Kind::Json) {
      script += argument.text;
    } else {
      json::append_string(script, argument.text);
    }
  }
  script += ')';
  return script;
}

}  // namespace tarvuno::host
