// Prints the page scripts the bridge builds, for the node tests of js/: the request names the
// operating system and the event scripts wanted, the answer holds every script as JSON.
#include <cstdio>
#include <iostream>

#include "bridge/scripts.hpp"

using tarvuno::bridge::PageScriptSettings;
using tarvuno::bridge::RunTokens;
using Json = tarvuno::json::Json;

namespace {

// A null in the request means no label and becomes an empty optional. Anything else must be a
// string, since `get` throws on other types.
std::optional<std::string> label_of(const Json& value) {
  return value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: page_scripts_dump REQUEST_JSON\n", stderr);
    return 2;
  }
  const Json request = Json::parse(argv[1]);
  // The tokens are constants, so the same request gives the same scripts on each run.
  const RunTokens tokens{"0123456789abcdefghij", "11111111-2222-4333-8444-555555555555",
                         "66666666-7777-4888-9999-aaaaaaaaaaaa"};
  const PageScriptSettings settings{.os_name = request.value("os", "linux"),
                                    .asset_scheme = "https",
                                    .global_api = true,
                                    .freeze_prototype = request.value("freeze", false)};
  // The answer repeats the tokens because the scripts below are built around them and a test needs
  // the same names to call into what it has loaded.
  Json answer = {{"key", tokens.invoke_key},
                 {"emitFunction", tokens.event_emit_function},
                 {"listenersObject", tokens.listeners_object}};
  answer["page"] = tarvuno::bridge::page_scripts(
      settings, tokens, request.value("labels", Json{"main"}), request.value("label", "main"));
  Json listens = Json::array();
  // Entries are read by position: `[x, null, y, z]` gives no label, `[x, "main", y, z]` gives
  // "main". All four elements must be there, as indexing a const array adds none.
  for (const Json& l : request.value("listen", Json::array())) {
    listens.push_back(
        tarvuno::bridge::listen_script(tokens.listeners_object, l[0], label_of(l[1]), l[2], l[3]));
  }
  answer["listen"] = listens;
  Json unlistens = Json::array();
  for (const Json& u : request.value("unlisten", Json::array())) {
    unlistens.push_back(tarvuno::bridge::unlisten_script(tokens.listeners_object, u[0], u[1]));
  }
  answer["unlisten"] = unlistens;
  Json deliveries = Json::array();
  for (const Json& d : request.value("deliver", Json::array())) {
    deliveries.push_back(tarvuno::bridge::delivery_script(
        tokens.event_emit_function, d[0].get<std::string>(), label_of(d[1]), d[2]));
  }
  answer["deliver"] = deliveries;
  Json replies = Json::array();
  for (const Json& r : request.value("reply", Json::array())) {
    // The reply goes in as JSON text, so the string `ok` keeps its quotes and null becomes the
    // word `null`.
    replies.push_back(tarvuno::bridge::reply_script(r[0], r[1].dump()));
  }
  answer["reply"] = replies;
  Json batches = Json::array();
  for (const Json& b : request.value("batch", Json::array())) {
    std::vector<std::string> values;
    // Each value is serialised on its own: `[7, [true, "a"]]` hands over 7 with the two texts
    // `true` and `"a"`.
    for (const Json& value : b[1]) values.push_back(value.dump());
    batches.push_back(
        tarvuno::host::page_call_script(tarvuno::bridge::reply_batch_call(b[0], values)));
  }
  answer["batch"] = batches;
  // A request without "replaced" or "removed" still gets both scripts, built from an empty list
  // and an empty label.
  answer["windowsReplaced"] = tarvuno::bridge::windows_replaced_script(
      request.value("replaced", std::vector<std::string>{}));
  answer["windowRemoved"] = tarvuno::bridge::window_removed_script(request.value("removed", ""));
  std::cout << answer.dump();
  return 0;
}
