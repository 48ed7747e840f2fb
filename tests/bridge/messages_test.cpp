// The pure pieces of message handling: decoding, standing, module routing, reply scripts.
#include <gtest/gtest.h>

#include <regex>

#include "bridge/events.hpp"
#include "bridge/message.hpp"

#include "bridge/module.hpp"
#include "bridge/modules/dialog_module.hpp"
#include "bridge/modules/event_module.hpp"
#include "bridge/modules/notification_module.hpp"
#include "bridge/modules/shell_module.hpp"
#include "bridge/modules/window_module.hpp"

#include "bridge/run_tokens.hpp"
#include "bridge/scripts.hpp"

#include "node_eval.hpp"

namespace tarvuno::bridge {
namespace {

// Gives the error text, or "<ok>" when the result holds a value, so a case that wrongly succeeds
// shows up as a plain text mismatch and error() is not called on a success.
std::string error_of(const auto& result) {
  return result ? "<ok>" : result.error().message;
}

TEST(Z85, EncodesTheReferenceVectorsAndRunTokensHaveTheirForms) {
  // Z85 turns each group of 4 bytes into 5 characters, so these 8 bytes give 10.
  const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  // The smallest and the largest group. All zero bits give five zero digits; 0xffffffff is
  // 4294967295, which in base 85 has the digits 82, 23, 54, 12, 0, written as %, n, S, c, 0.
  const std::uint8_t edges[] = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(z85_encode(edges), "00000%nSc0");

  auto first = RunTokens::generate();
  auto second = RunTokens::generate();
  // Both results are dereferenced below, so a failed generation has to stop the test here.
  ASSERT_TRUE(first && second);
  // Twenty characters is the Z85 length of 16 bytes: 16 / 4 * 5.
  EXPECT_EQ(first->invoke_key.size(), 20u);
  EXPECT_NE(first->invoke_key, second->invoke_key);
  // The form of a random (version 4) UUID: the third group starts with 4 and the fourth with 8, 9,
  // a or b. regex_match must cover the whole string, so extra characters at either end fail too.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(first->event_emit_function, uuid)) << first->event_emit_function;
  EXPECT_TRUE(std::regex_match(first->listeners_object, uuid)) << first->listeners_object;
  EXPECT_NE(first->event_emit_function, first->listeners_object);
}

TEST(InvokePayload, GathersTheOtherFieldsInOrderAsThePayload) {
  // The adjacent raw literals join into one JSON object. The envelope's own fields are scattered
  // among z, message and a, so taking them out must not disturb what is left.
  auto decoded =
      decode_invoke_payload(R"({"cmd":"host","z":1,"callback":7,"__hostModule":"Event","error":8,)"
                            R"("__HOST_INVOKE_KEY__":"k","message":{"cmd":"emit"},"a":null})");
  ASSERT_TRUE(decoded) << error_of(decoded);
  EXPECT_EQ(decoded->cmd, "host");
  EXPECT_EQ(decoded->callback, 7u);
  EXPECT_EQ(decoded->error, 8u);
  EXPECT_EQ(decoded->module, "Event");
  EXPECT_EQ(decoded->invoke_key, "k");
  // Comparing the dumped text, not the values, is what checks the order: z, message, a, as sent. A
  // null field stays in the payload instead of being dropped.
  EXPECT_EQ(decoded->payload.dump(), R"({"z":1,"message":{"cmd":"emit"},"a":null})");

  // 18446744073709551615 is 2^64 - 1, the largest id a u64 can hold, so it must come through
  // without overflow. A null module or key reads the same as an absent one.
  auto bare = decode_invoke_payload(R"({"cmd":"x","callback":0,"error":18446744073709551615,)"
                                    R"("__hostModule":null,"__HOST_INVOKE_KEY__":null})");
  ASSERT_TRUE(bare) << error_of(bare);
  EXPECT_EQ(bare->module, std::nullopt);
  EXPECT_EQ(bare->invoke_key, std::nullopt);
  // With nothing left over, the payload is an empty object, not null.
  EXPECT_EQ(bare->payload, json::Json::object());
}

TEST(InvokePayload, FailuresAreJsonErrors) {
  // Each input breaks one thing: a field is missing, or a value has the wrong sign, type or outer
  // shape. The texts are compared whole, so their wording and backquotes are part of what is fixed
  // here.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"callback":1,"error":2})", "JSON error: missing field `cmd`"},
      {R"({"cmd":"x","error":2})", "JSON error: missing field `callback`"},
      {R"({"cmd":"x","callback":-1,"error":2})",
       "JSON error: invalid value: integer `-1`, expected u64"},
      {R"({"cmd":"x","callback":1.5,"error":2})",
       "JSON error: invalid type: floating point `1.5`, expected u64"},
      {R"({"cmd":5,"callback":1,"error":2})",
       "JSON error: invalid type: integer `5`, expected a string"},
      {R"({"cmd":"x","callback":1,"error":2,"__HOST_INVOKE_KEY__":3})",
       "JSON error: invalid type: integer `3`, expected a string"},
      {"[]", "JSON error: invalid type: sequence, expected struct InvokePayload"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(error_of(decode_invoke_payload(text)), expected) << text;
  }
  // The details of a syntax error come from the JSON library, so just the start is compared. The
  // library's own "[json.exception" tag must have been cut from the text.
  const std::string syntax = error_of(decode_invoke_payload("{nope"));
  EXPECT_TRUE(syntax.starts_with("JSON error: parse error")) << syntax;
  EXPECT_EQ(syntax.find("[json.exception"), std::string::npos) << syntax;

  // Numbers past the double range and nesting past the limit are refused, not thrown or recursed.
  EXPECT_EQ(error_of(decode_invoke_payload(R"({"cmd":"x","callback":1e999,"error":2})")),
            "JSON error: number overflow parsing '1e999'");
  // The text before the brackets is 38 characters long, so column 166 is the 128th bracket.
  // Counting the object around it, that bracket would open level 129, and parsing stops there
  // instead of going down a million levels.
  const std::string deep = R"({"cmd":"x","callback":1,"error":2,"a":)" +
                           std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}";
  EXPECT_EQ(error_of(decode_invoke_payload(deep)),
            "JSON error: recursion limit exceeded at line 1 column 166");
}

TEST(PageStanding, SameSchemeHostAndPortIsLocalWhateverThePath) {
  const Url app = *Url::parse("http://localhost:9990/");
  // Every refusal ends with both documentation entries, joined by "and".
  const std::string links =
      std::string(kRemoteAccessDocs[0]) + " and " + std::string(kRemoteAccessDocs[1]);
  // The access list is empty, so these pages can pass on their origin alone; path and query play
  // no part.
  for (const char* url : {"http://localhost:9990/", "http://localhost:9990/deep/page.html?q=1"}) {
    EXPECT_TRUE(judge_page(app, {}, "main", url).local) << url;
  }
  // The first two differ from the app in one part each, port then scheme, and about:blank has no
  // host at all. With no entries to match, the refusal names both the window and the URL.
  for (const char* url : {"http://localhost:9991/", "https://localhost:9990/", "about:blank"}) {
    const PageStanding standing = judge_page(app, {}, "main", url);
    EXPECT_TRUE(standing.refused()) << url;
    EXPECT_EQ(standing.refusal, "Scope not defined for window `main` and URL `" + std::string(url) +
                                    "`. See " + links);
  }
}

TEST(PageStanding, RemoteAccessEntriesGiveScopeOrTheMatchingRefusal) {
  const Url app = *Url::parse("http://localhost:9990/");
  // A standing's scope points into this vector, as the address comparisons below show, so the
  // entries must stay alive and unmoved while a standing is in use.
  const std::vector<RemoteAccess> entries = {
      {.scheme = "https",
       .domain = "pay.example.org",
       .windows = {"main"},
       .plugins = {"single-instance"},
       .enable_modules = false},
      {.scheme = std::nullopt,
       .domain = "help.example.org",
       .windows = {"help"},
       .plugins = {},
       .enable_modules = true},
  };
  // Begins with the closing backquote, so each expected text below leaves its last quoted name
  // open.
  const std::string see =
      "`. See " + std::string(kRemoteAccessDocs[0]) + " and " + std::string(kRemoteAccessDocs[1]);

  // Being in scope grants nothing by itself: modules follow enable_modules, and a plugin has to be
  // listed by name.
  const PageStanding pay = judge_page(app, entries, "main", "https://pay.example.org/x");
  ASSERT_EQ(pay.scope, &entries[0]);
  EXPECT_FALSE(pay.allows_modules());
  EXPECT_TRUE(pay.allows_plugin("single-instance"));
  EXPECT_FALSE(pay.allows_plugin("other"));
  // This entry has no scheme, so a plain http page matches it; the first entry asks for https.
  EXPECT_EQ(judge_page(app, entries, "help", "http://help.example.org/").scope, &entries[1]);
  EXPECT_TRUE(judge_page(app, entries, "help", "http://help.example.org/").allows_modules());

  struct Case {
    const char* label;
    const char* url;
    std::string refusal;
  };
  // The refusal names what no entry covers. "main" is a listed window, so an unmatched URL is
  // named alone; "splashscreen" on a matching URL is named alone; when neither matches, both are
  // named. In the last case window and URL each match an entry, but not the same one, so both are
  // named again.
  const Case cases[] = {
      {"main", "http://pay.example.org/x",
       "Scope not defined for URL `http://pay.example.org/x" + see},
      {"main", "https://other.org/", "Scope not defined for URL `https://other.org/" + see},
      {"splashscreen", "https://pay.example.org/x",
       "Scope not defined for window `splashscreen" + see},
      {"splashscreen", "https://other.org/",
       "Scope not defined for window `splashscreen` and URL `https://other.org/" + see},
      {"main", "http://help.example.org/",
       "Scope not defined for window `main` and URL `http://help.example.org/" + see},
  };
  for (const Case& c : cases) {
    const PageStanding standing = judge_page(app, entries, c.label, c.url);
    EXPECT_TRUE(standing.refused()) << c.label << " " << c.url;
    EXPECT_EQ(standing.refusal, c.refusal);
  }
}

TEST(ModuleTable, UnknownNamesBecomeTheRefusalsPagesSee) {
  // Just Event is added, so Shell and Window are refused with the same text as Fs.
  ModuleTable table;
  table.add(std::make_unique<EventModule>());
  struct Case {
    const char* payload;
    std::string text;
  };
  // The cases follow a payload inwards: the module name, the presence of message, its cmd, then
  // the fields of that command. The last id, 4294967296, is 2^32, one more than a u32 can hold.
  const Case cases[] = {
      {R"({"module":"Fs","message":{"cmd":"readFile"}})", module_not_enabled("Fs")},
      {R"({"module":"Shell","message":{"cmd":"open"}})", module_not_enabled("Shell")},
      {R"({"module":"Window","message":{"cmd":"manage"}})", module_not_enabled("Window")},
      {R"({"module":"Event"})", "missing field `message`"},
      {R"({"module":"Event","message":{"cmd":"shout"}})",
       "unknown variant `shout`, expected one of `listen`, `unlisten`, `emit`"},
      {R"({"module":"Event","message":"listen"})",
       "invalid type: string \"listen\", expected internally tagged enum EventCommand"},
      {R"({"module":"Event","message":{"cmd":"listen","event":"a b","handler":1}})",
       "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {R"({"module":"Event","message":{"cmd":"emit","event":"a","windowLabel":"m n"}})",
       "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {R"({"module":"Event","message":{"cmd":"unlisten","event":"a","eventId":4294967296}})",
       "invalid value: integer `4294967296`, expected u32"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(table.decode(json::Json::parse(c.payload))), c.text) << c.payload;
  }
  // An empty event name passes the character check, since it holds no forbidden character, and a
  // null windowLabel is accepted like a missing one.
  EXPECT_TRUE(table.decode(json::Json::parse(
      R"({"module":"Event","message":{"cmd":"emit","event":"","windowLabel":null}})")));
}

TEST(ModuleTable, EveryModuleTellsTheFirstBadFieldInTheOrderSent) {
  // Five modules share one table, because the rule under test holds for all of them: with several
  // bad fields, the error is about the one sent first.
  ModuleTable table;
  table.add(std::make_unique<EventModule>());
  // Decoding runs nothing: the dialog, the notification service and the desktop are never asked.
  table.add(std::make_unique<DialogModule>(
      "Tarvuno", [](host::WindowHost&, const dialog::MessageDialog&) { return false; }));
  table.add(std::make_unique<NotificationModule>(
      NotificationSettings{}, [](const desktop::Notification&) -> Result<void> { return {}; }));
  table.add(std::make_unique<ShellModule>(
      ShellSettings{.external_programs = {},
                    .scope = {},
                    .open = [](const std::string&,
                               std::optional<desktop::OpenWith>) -> Result<void> { return {}; }}));
  table.add(std::make_unique<WindowModule>(*Url::parse("http://localhost:9990/")));
  struct Case {
    const char* module;
    const char* message;
    std::string text;
  };
  // Most cases hold two bad fields. The first two send the same pair in swapped order, and the
  // error changes with it: handler first gives the u64 error, event first gives the name error.
  // The two manage cases with label and cmd do the same one level down.
  const Case cases[] = {
      {"Event", R"({"cmd":"listen","handler":-1,"event":"a b"})",
       "invalid value: integer `-1`, expected u64"},
      {"Event", R"({"cmd":"listen","event":"a b","handler":-1})", std::string(kInvalidEventName)},
      {"Event", R"({"cmd":"emit","windowLabel":"m n","event":"a b"})",
       std::string(kInvalidWindowLabel)},
      {"Event", R"({"cmd":"unlisten","eventId":"x","event":"a b"})",
       "invalid type: string \"x\", expected u32"},
      {"Dialog", R"({"cmd":"askDialog","type":true,"message":2})",
       "invalid type: boolean `true`, expected a string"},
      {"Dialog", R"({"cmd":"askDialog","buttonLabels":["a"],"title":3})",
       "invalid length 1, expected a tuple of size 2"},
      {"Notification", R"({"cmd":"notification","options":{"sound":1,"title":2}})",
       "invalid type: integer `1`, expected a string"},
      {"Shell", R"({"cmd":"stdinWrite","buffer":null,"pid":"1"})",
       "data did not match any variant of untagged enum Buffer"},
      {"Window", R"({"cmd":"manage","data":{"label":5,"cmd":{"type":"setTitle","payload":1}}})",
       "invalid type: integer `5`, expected a string"},
      {"Window", R"({"cmd":"manage","data":{"cmd":{"type":"setTitle","payload":1},"label":5}})",
       "invalid type: integer `1`, expected a string"},
      {"Window", R"({"cmd":"manage","data":{"cmd":{"type":"setSize","payload":
          {"type":"Physical","data":{"height":-1,"width":"x"}}}}})",
       "invalid value: integer `-1`, expected u32"},
      {"Window", R"({"cmd":"manage","data":{"cmd":{"type":"setPosition","payload":
          {"type":"Logical","data":{"y":"x","x":null}}}}})",
       "invalid type: string \"x\", expected f64"},
      {"Window", R"({"cmd":"createWebview","data":{"options":{"height":"x","width":true}}})",
       "invalid type: string \"x\", expected f64"},
  };
  for (const Case& c : cases) {
    // The nested braces build an object from key and value pairs. The message is parsed from text
    // so that its fields keep the order written in the case.
    const json::Json payload = {{"module", c.module}, {"message", json::Json::parse(c.message)}};
    EXPECT_EQ(error_of(table.decode(payload)), c.text) << c.message;
  }

  // The outer envelope follows the same rule. In the last case nothing is malformed but callback
  // and error are both absent, and callback is the one reported.
  const std::pair<const char*, const char*> envelopes[] = {
      {R"({"error":-1,"cmd":5,"callback":1})",
       "JSON error: invalid value: integer `-1`, expected u64"},
      {R"({"__HOST_INVOKE_KEY__":3,"cmd":5,"callback":1,"error":2})",
       "JSON error: invalid type: integer `3`, expected a string"},
      {R"({"__hostModule":"Shell","cmd":"host"})", "JSON error: missing field `callback`"},
  };
  for (const auto& [text, expected] : envelopes) {
    EXPECT_EQ(error_of(decode_invoke_payload(text)), expected) << text;
  }
}

// A module that knows no command of its own and refuses unknown names in its own words.
class SilentModule final : public Module {
 public:
  // The table matches this against the payload's module field, and the tests below also send it as
  // a cmd.
  std::string_view name() const override { return "Dialog"; }
  // Fails on every path. A missing or unknown cmd returns from the TRY line; askDialog gets past
  // it and then fails on an unknown name of another kind, so both sources of unknown names can be
  // tested.
  Result<ModuleCommand> decode(const json::Json& message) const override {
    TRY(json::tagged(message, "DialogCommand", "cmd", {"askDialog"}));
    return std::unexpected(json::unknown_variant("bogusType", {"center"}));
  }
  // The subject is the bare name that was not known, such as explode, without the text around it.
  Error refuse_unknown(Error unknown) const override { return Error("refused " + unknown.subject); }
};

TEST(ModuleTable, AModuleRefusesUnknownNamesItsOwnWayButNeverItsOwnName) {
  ModuleTable table;
  table.add(std::make_unique<SilentModule>());
  // Unknown names go through refuse_unknown, whether the cmd itself or a name found later is at
  // fault. A cmd equal to the module's own name gets the not enabled text instead, and a missing
  // field is no unknown name, so its error passes unchanged.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"module":"Dialog","message":{"cmd":"explode"}})", "refused explode"},
      {R"({"module":"Dialog","message":{"cmd":"askDialog"}})", "refused bogusType"},
      {R"({"module":"Dialog","message":{"cmd":"Dialog"}})", module_not_enabled("Dialog")},
      {R"({"module":"Dialog","message":{"cmd":"x","extra":1}})", "refused x"},
      {R"({"module":"Dialog","message":{}})", "missing field `cmd`"},
  };
  for (const auto& [payload, text] : cases) {
    EXPECT_EQ(error_of(table.decode(json::Json::parse(payload))), text) << payload;
  }
}

TEST(ReplyScript, LargeObjectsAndArraysGoAsTextForThePagesJsonParse) {
  struct Case {
    std::string json;
    bool parsed;
  };
  // The limit is on the whole JSON text. The array's brackets and quotes take 4 characters, so the
  // first text is exactly 10240 long and stays a literal, while the second, at 10241, goes through
  // JSON.parse. The object's wrapping takes 8. A bare string stays a literal even at 20000.
  const Case cases[] = {
      {"[\"" + std::string(10240 - 4, 'a') + "\"]", false},
      {"[\"" + std::string(10241 - 4, 'a') + "\"]", true},
      {"{\"a\":\"" + std::string(10241 - 8, 'a') + "\"}", true},
      {"\"" + std::string(20000, 'b') + "\"", false},
      {"12", false},
  };
  for (const Case& c : cases) {
    const std::string script = reply_script(5, c.json);
    EXPECT_TRUE(script.starts_with("\n    if (window._5) window._5(")) << script.substr(0, 40);
    // These texts hold no single quote or backslash, so they can be placed between the quotes here
    // without escaping.
    const std::string argument = c.parsed ? "JSON.parse('" + c.json + "')" : c.json;
    EXPECT_NE(script.find("window._5(" + argument + "); else console.warn("), std::string::npos)
        << c.json.size();
  }
}

TEST(ReplyScript, ValuesArriveIntactInThePageAndAMissingCallbackWarns) {
  json::Json value = json::Json::object();
  // Holds what could break a script's string: a single quote, backslashes, double quotes and,
  // below, the line separator U+2028. The 12000 characters of fill push the text over 10240, so it
  // takes the JSON.parse path where the escaping matters.
  value["quote"] = "it's a \\'trap\\' \"really\"";
  value["unicode"] = "ünï\u2028cødé";
  value["fill"] = std::string(12000, 'x');
  const auto reply = [](std::uint64_t id, std::string json) {
    // The semicolon ends the statement, so that several reply scripts can stand one after another
    // in the page.
    return reply_script(id, json) + ";";
  };
  // Making window the global object lets the scripts find window._5. No _6 is defined, so the
  // reply to 6 has to take the warning branch, which the replaced console.warn records in seen.
  const std::string page =
      "const window = globalThis; const seen = [];"
      "window._5 = (v) => seen.push(v);"
      "console.warn = (m) => seen.push({warned: m});" +
      reply(5, value.dump()) + reply(5, "null") + reply(6, "1") +
      reply(5, R"({"__proto__":{"inherited":true}})") +
      "seen.push({inherited: seen.at(-1).inherited, own: Object.keys(seen.at(-1))});"
      "process.stdout.write(JSON.stringify(seen));";
  // Five entries in order: the large value, null, the warning, the object with __proto__, and a
  // summary of that object. In a script literal __proto__ sets the prototype, so inherited is
  // readable but is not among the own keys; JSON.parse would have made __proto__ an own key.
  const json::Json seen = json::Json::parse(testing::node_eval(page));
  ASSERT_EQ(seen.size(), 5u) << seen.dump();
  EXPECT_EQ(seen[0], value);
  EXPECT_EQ(seen[1], nullptr);
  EXPECT_EQ(seen[2]["warned"],
            "[TARVUNO] Couldn't find callback id 6 in window. This happens when the page is "
            "reloaded while the host is still running an asynchronous operation.");
  // A small value is read as a script literal would be.
  EXPECT_EQ(seen[4], json::Json({{"inherited", true}, {"own", json::Json::array()}}));
}

}  // namespace
}  // namespace tarvuno::bridge
