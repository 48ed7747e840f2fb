#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvuno::host {

// One argument of a page call: a value written as JSON text, which the function gets as the page
// would read that text as a script literal, or a string handed over as it is.
struct PageArgument {
  enum class Kind { Json, String };
  Kind kind;
  std::string text;

  static PageArgument json(std::string text) { return {Kind::Json, std::move(text)}; }
  static PageArgument string(std::string text) { return {Kind::String, std::move(text)}; }
};

// A call of a JavaScript function in a page's top frame. `function` is the source of a function
// expression that lives as long as the process and is the same text for every call of that
// function, so a backend may compile it once per document, out of the page's reach, and call it
// from then on without compiling anything; one that cannot evaluates `page_call_script`, which
// compiles it each time. A function must therefore act the same whether it is compiled for this
// call or was compiled for an earlier one.
struct PageCall {
  std::string_view function;
  std::vector<PageArgument> arguments;
};

// `(<function>)(<arguments>)`: JSON texts as they are, strings as JSON string literals.
std::string page_call_script(const PageCall& call);

}  // namespace tarvuno::host
