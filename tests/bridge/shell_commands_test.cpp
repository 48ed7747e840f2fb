// Decoding of the Shell module's commands: every form pages may send, and the text each wrong
// one gets.
#include "bridge/modules/shell_module.hpp"

#include <gtest/gtest.h>

namespace tarvuno::bridge::shell {
namespace {

using json::Json;

// Failure is reported with EXPECT because ASSERT cannot be used in a function that returns a
// value. The caller then gets a default ShellCommand, and a `std::get` for another alternative
// throws. The conditional in the message keeps `error()` from being read when decoding succeeded.
ShellCommand decoded(const char* text) {
  auto command = decode_shell_command(Json::parse(text));
  EXPECT_TRUE(command) << text << ": " << (command ? "" : command.error().message);
  return command ? std::move(*command) : ShellCommand{};
}

// Both program commands carry the same request, so the tests can mix "execute" and
// "executeAndReturn" freely. Any other command makes the last `std::get` throw.
ProgramRequest request_of(const char* text) {
  const ShellCommand command = decoded(text);
  if (const auto* execute = std::get_if<Execute>(&command)) return execute->request;
  return std::get<ExecuteAndReturn>(command).request;
}

// The form of `args` survives decoding as the alternative held: null is monostate, a string stays
// a string, an array becomes a vector. The checks that run later treat these differently, so they
// must not be merged here.
TEST(ShellCommands, ProgramRequestsInEveryFormOfArgsAndOptions) {
  const ProgramRequest bare = request_of(R"({"cmd":"executeAndReturn","program":"p","args":null})");
  EXPECT_EQ(bare.program, "p");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(bare.args));
  // With "options" left out altogether, each option has to come out off or empty.
  EXPECT_FALSE(bare.options.sidecar);
  EXPECT_FALSE(bare.options.cwd);
  EXPECT_FALSE(bare.options.clear_env);
  EXPECT_TRUE(bare.options.env.empty());
  EXPECT_FALSE(bare.options.encoding);

  EXPECT_EQ(std::get<std::string>(
                request_of(R"({"cmd":"executeAndReturn","program":"p","args":"one"})").args),
            "one");
  // The empty string in the array is an argument of its own and must not be dropped.
  EXPECT_EQ(
      std::get<std::vector<std::string>>(
          request_of(R"({"cmd":"execute","program":"p","args":["a",""],"onEventFn":7})").args),
      (std::vector<std::string>{"a", ""}));

  // "onEventFn" stands ahead of "program" here, so fields may come in any order, and the unknown
  // keys "extra" and "x" are skipped at both levels instead of refused.
  const ProgramRequest full = request_of(R"({"cmd":"execute","onEventFn":4294967296,
      "program":"bin/tarvuno","args":[],"extra":1,
      "options":{"sidecar":true,"cwd":"/tmp","env":{"A":"1","B":""},"encoding":"latin1","x":0}})");
  EXPECT_TRUE(full.options.sidecar);
  EXPECT_EQ(full.options.cwd, "/tmp");
  // Sending variables does not clear the environment; only a null "env" does, as the cleared
  // request below shows.
  EXPECT_FALSE(full.options.clear_env);
  EXPECT_EQ(full.options.env, (std::map<std::string, std::string>{{"A", "1"}, {"B", ""}}));
  EXPECT_EQ(full.options.encoding, "latin1");
  // 4294967296 is 2^32, one more than 32 bits can hold. Kept in a 32-bit field it would come out
  // as 0, so this holds the callback id to 64 bits.
  EXPECT_EQ(std::get<Execute>(decoded(R"({"cmd":"execute","program":"p","args":null,
      "onEventFn":4294967296})"))
                .on_event_fn,
            4294967296u);

  // Null means different things per field: for "env" it asks for a cleared environment, while for
  // "cwd" and "encoding" it equals leaving the field out.
  const ProgramRequest cleared = request_of(R"({"cmd":"executeAndReturn","program":"p","args":null,
      "options":{"env":null,"cwd":null,"encoding":null}})");
  EXPECT_TRUE(cleared.options.clear_env);
  EXPECT_FALSE(cleared.options.cwd);
  EXPECT_FALSE(cleared.options.encoding);
  // An empty object is not null: it adds no variables and leaves `clear_env` false. Treating the
  // two alike would start programs without the environment they expect.
  const ProgramRequest empty_env =
      request_of(R"({"cmd":"executeAndReturn","program":"p","args":null,"options":{"env":{}}})");
  EXPECT_FALSE(empty_env.options.clear_env);
  EXPECT_TRUE(empty_env.options.env.empty());
}

TEST(ShellCommands, ChildAndOpenCommands) {
  const auto text = std::get<StdinWrite>(decoded(R"({"cmd":"stdinWrite","pid":4294967295,
      "buffer":"h\u00e9"})"));
  EXPECT_EQ(text.pid, 4294967295u);
  EXPECT_EQ(text.bytes, "h\xC3\xA9");
  // In the array form each number is one byte, from 0 to 255, with no text encoding applied: 255
  // stays the single byte FF. The expected string needs its length of 3, as a plain C string would
  // end at the leading NUL.
  EXPECT_EQ(
      std::get<StdinWrite>(decoded(R"({"cmd":"stdinWrite","pid":1,"buffer":[0,255,10]})")).bytes,
      std::string("\x00\xFF\n", 3));
  // An empty array is a valid write of no bytes, not a missing buffer.
  EXPECT_EQ(std::get<StdinWrite>(decoded(R"({"cmd":"stdinWrite","pid":1,"buffer":[]})")).bytes, "");
  // Decoding checks only the range of a pid, so 0 passes here whether or not such a child exists.
  EXPECT_EQ(std::get<KillChild>(decoded(R"({"cmd":"killChild","pid":0})")).pid, 0u);

  const auto open = std::get<Open>(decoded(R"({"cmd":"open","path":"https://a.b"})"));
  EXPECT_EQ(open.path, "https://a.b");
  EXPECT_FALSE(open.with);
  // A null "with" equals an absent one. A name is kept as plain text at this stage and not
  // compared with the known programs.
  EXPECT_FALSE(std::get<Open>(decoded(R"({"cmd":"open","path":"x","with":null})")).with);
  EXPECT_EQ(std::get<Open>(decoded(R"({"cmd":"open","path":"x","with":"firefox"})")).with,
            "firefox");
}

// The texts are compared in full, so rewording one in the decoder fails here. An integer outside
// the range is an "invalid value" (-1 for u64, 4294967296 for u32), while a value of another kind
// is an "invalid type" (1.5 for u64, "1" for u32). "args" and "buffer" accept several forms, so
// their errors name no single cause: one bad element, such as the 1 in `["a",1]` or the 256 in
// `[256]`, fails the whole value.
TEST(ShellCommands, WrongFormsGetTheDecodingTexts) {
  struct Case {
    const char* message;
    const char* error;
  };
  // Null is not accepted everywhere: "options" itself and "sidecar" refuse it, although "cwd",
  // "env" and "encoding" inside the options take it.
  const Case cases[] = {
      {R"("execute")",
       "invalid type: string \"execute\", expected internally tagged enum ShellCommand"},
      {R"({"program":"p"})", "missing field `cmd`"},
      {R"({"cmd":"run"})",
       "unknown variant `run`, expected one of `executeAndReturn`, `execute`, `stdinWrite`, "
       "`killChild`, `open`"},
      {R"({"cmd":"executeAndReturn","args":null})", "missing field `program`"},
      {R"({"cmd":"executeAndReturn","program":"p"})", "missing field `args`"},
      {R"({"cmd":"executeAndReturn","program":5,"args":null})",
       "invalid type: integer `5`, expected a string"},
      // Fields are read in the order sent: a bad field ahead of a missing one is what is told.
      {R"({"cmd":"executeAndReturn","args":5})",
       "data did not match any variant of untagged enum ExecuteArgs"},
      {R"({"cmd":"executeAndReturn","options":{"sidecar":1},"program":5,"args":null})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"cmd":"executeAndReturn","program":"p","args":["a",1]})",
       "data did not match any variant of untagged enum ExecuteArgs"},
      {R"({"cmd":"executeAndReturn","program":"p","args":{}})",
       "data did not match any variant of untagged enum ExecuteArgs"},
      {R"({"cmd":"executeAndReturn","program":"p","args":true})",
       "data did not match any variant of untagged enum ExecuteArgs"},
      {R"({"cmd":"executeAndReturn","program":"p","args":null,"options":null})",
       "invalid type: null, expected struct CommandOptions"},
      {R"({"cmd":"executeAndReturn","program":"p","args":null,"options":"sidecar"})",
       "invalid type: string \"sidecar\", expected struct CommandOptions"},
      {R"({"cmd":"executeAndReturn","program":"p","args":null,"options":{"sidecar":null}})",
       "invalid type: null, expected a boolean"},
      {R"({"cmd":"executeAndReturn","program":"p","args":null,"options":{"cwd":1}})",
       "invalid type: integer `1`, expected path string"},
      {R"({"cmd":"executeAndReturn","program":"p","args":null,"options":{"env":[]}})",
       "invalid type: sequence, expected a map"},
      {R"({"cmd":"executeAndReturn","program":"p","args":null,"options":{"env":{"A":1}}})",
       "invalid type: integer `1`, expected a string"},
      {R"({"cmd":"executeAndReturn","program":"p","args":null,"options":{"encoding":false}})",
       "invalid type: boolean `false`, expected a string"},
      {R"({"cmd":"execute","program":"p","args":null})", "missing field `onEventFn`"},
      {R"({"cmd":"execute","program":"p","args":null,"onEventFn":-1})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"cmd":"execute","program":"p","args":null,"onEventFn":1.5})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"cmd":"stdinWrite","buffer":"x"})", "missing field `pid`"},
      {R"({"cmd":"stdinWrite","pid":1})", "missing field `buffer`"},
      {R"({"cmd":"stdinWrite","pid":4294967296,"buffer":"x"})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"cmd":"stdinWrite","pid":1,"buffer":[256]})",
       "data did not match any variant of untagged enum Buffer"},
      {R"({"cmd":"stdinWrite","pid":1,"buffer":[-1]})",
       "data did not match any variant of untagged enum Buffer"},
      {R"({"cmd":"stdinWrite","pid":1,"buffer":[1.0]})",
       "data did not match any variant of untagged enum Buffer"},
      {R"({"cmd":"stdinWrite","pid":1,"buffer":["a"]})",
       "data did not match any variant of untagged enum Buffer"},
      {R"({"cmd":"stdinWrite","pid":1,"buffer":null})",
       "data did not match any variant of untagged enum Buffer"},
      {R"({"cmd":"killChild"})", "missing field `pid`"},
      {R"({"cmd":"killChild","pid":"1"})", "invalid type: string \"1\", expected u32"},
      {R"({"cmd":"open"})", "missing field `path`"},
      {R"({"cmd":"open","path":"x","with":5})", "invalid type: integer `5`, expected a string"},
  };
  for (const Case& c : cases) {
    auto command = decode_shell_command(Json::parse(c.message));
    // ASSERT ends the test if a wrong form decodes, because the next line reads `error()`, which
    // only a failed result has.
    ASSERT_FALSE(command) << c.message;
    EXPECT_EQ(command.error().message, c.error) << c.message;
  }
}

}  // namespace
}  // namespace tarvuno::bridge::shell
