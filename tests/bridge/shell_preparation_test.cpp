// What a page may run: the checks in their order with their texts, the argument rules and the
// command built for the runner.
#include "bridge/modules/shell_policy.hpp"

#include <gtest/gtest.h>

#include "bridge/message.hpp"
#include "core/executable_path.hpp"

namespace tarvuno::bridge::shell {
namespace {

text::Regex pattern(std::string_view source) {
  auto compiled = text::Regex::compile(source);
  EXPECT_TRUE(compiled);
  return *compiled;
}

// The names stand here without an extension. Being listed is needed but not enough: the program
// must also have an entry in `scope()`.
const std::vector<std::string> kExternal = {"bin/tarvuno", "bin/report", "bin/any", "bin/plain",
                                            "tools/fixed"};

// The shell's own entry, and one of each other kind of rule.
ShellScope scope() {
  // For `slots`, an empty vector and nullopt are opposites: the first lets no argument through,
  // the second lets all through. A slot holding a string is a fixed argument, one holding a regex
  // checks what the page sent. "bin/plain" is the one entry that is not a sidecar, yet it is on
  // the external list, so a sidecar request gets far enough to fail on the flag.
  return ShellScope{
      .open = std::nullopt,
      .programs = {
          {.name = "bin/tarvuno",
           .command = "",
           .slots = std::vector<ArgumentSlot>{},
           .sidecar = true},
          {.name = "bin/report",
           .command = "",
           .slots = std::vector<ArgumentSlot>{{std::string("--month")},
                                              {pattern(R"(^\d{4}-\d\d$)")},
                                              {std::string("--quiet")},
                                              {pattern(R"(^\w+$)")}},
           .sidecar = true},
          {.name = "bin/any", .command = "", .slots = std::nullopt, .sidecar = true},
          {.name = "bin/plain",
           .command = "/usr/bin/plain",
           .slots = std::nullopt,
           .sidecar = false},
          {.name = "tools/fixed",
           .command = "",
           .slots = std::vector<ArgumentSlot>{{std::string("-a")}, {std::string("-b")}},
           .sidecar = true},
      }};
}

// Leaving `args` out stands for the null a page may send. The sidecar flag is set because a
// request without it is refused before anything else is looked at.
ProgramRequest sidecar(std::string program, ExecuteArgs args = {}) {
  ProgramRequest request{.program = std::move(program), .args = std::move(args), .options = {}};
  request.options.sidecar = true;
  return request;
}

// If the request is prepared after all, the caller compares with "(prepared)" and the failure
// shows what happened, without `error()` being read from a success.
std::string refusal(const ProgramRequest& request) {
  auto command = prepare_invocation(kExternal, scope(), request);
  EXPECT_FALSE(command) << request.program;
  return command ? std::string("(prepared)") : command.error().message;
}

// The counterpart of `refusal`: a refused request gives the list "(refused)", which no expected
// list equals.
std::vector<std::string> arguments(const ProgramRequest& request) {
  auto command = prepare_invocation(kExternal, scope(), request);
  EXPECT_TRUE(command) << request.program << ": " << (command ? "" : command.error().message);
  return command ? command->args : std::vector<std::string>{"(refused)"};
}

using Args = std::vector<std::string>;

// The sidecar flag comes first, then the external list, then the scope entry, its own flag, and
// the arguments against its slots. Cases with several faults at once pin the order.
TEST(ShellPreparation, ChecksRunInOrderAndTheFirstFailureIsTheText) {
  const std::string no_sidecar = not_allowed("shell > execute");
  // Three things are wrong with this request: no sidecar flag, an unlisted program and an unknown
  // encoding. Only the flag may be told.
  ProgramRequest plain = sidecar("nowhere");
  plain.options.sidecar = false;
  plain.options.encoding = "nope";

  // The program name and the encoding are both wrong here, and the name has to win. `bad_encoding`
  // below differs only in having a good name, so there the encoding is told.
  ProgramRequest bad_encoding_unknown_program = sidecar("bin/tarvuno.exe");
  bad_encoding_unknown_program.options.encoding = "nope";
  ProgramRequest bad_encoding = sidecar("bin/tarvuno");
  bad_encoding.options.encoding = "nope";

  struct Case {
    ProgramRequest request;
    std::string text;
  };
  // "bin/tarvuno.exe" passes the external list as "bin/tarvuno" but is looked up in the scope
  // under its full name, hence "not found". Positions count from 0 and include fixed slots: an
  // empty list for "bin/report" fails at position 1, since slot 0 is the fixed "--month". Null for
  // the same program is a wrong format instead, and "2024-1" fails because the pattern wants two
  // digits after the dash.
  const Case cases[] = {
      {plain, no_sidecar},
      {sidecar("tarvuno"), "sidecar not configured under `external_programs`: tarvuno"},
      {sidecar("bin\\tarvuno"), "sidecar not configured under `external_programs`: bin\\tarvuno"},
      {sidecar("bin/tarvuno.exe"), "Scoped command bin/tarvuno.exe not found"},
      {sidecar("tools/fixed.sh"), "Scoped command tools/fixed.sh not found"},
      {sidecar("bin/plain"), "The scoped command was called with the improper sidecar flag set"},
      {sidecar("bin/tarvuno", std::string("x")),
       "Scoped command bin/tarvuno received arguments in an unexpected format"},
      {sidecar("bin/report"),
       "Scoped command bin/report received arguments in an unexpected format"},
      {sidecar("bin/report", Args{}),
       R"(Scoped command argument at position 1 must match regex validation ^\d{4}-\d\d$ but it was not found)"},
      {sidecar("bin/report", Args{"x", "2024-1"}),
       R"(Scoped command argument at position 1 was found, but failed regex validation ^\d{4}-\d\d$)"},
      {sidecar("bin/report", Args{"x", "2024-01", "y"}),
       R"(Scoped command argument at position 3 must match regex validation ^\w+$ but it was not found)"},
      {sidecar("bin/report", Args{"x", "2024-01", "y", "two words"}),
       R"(Scoped command argument at position 3 was found, but failed regex validation ^\w+$)"},
      {bad_encoding_unknown_program, "Scoped command bin/tarvuno.exe not found"},
      {bad_encoding, "unknown encoding nope"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.request), c.text) << c.request.program;
}

TEST(ShellPreparation, ArgumentsFollowTheRuleOfTheProgram) {
  // No slots: whatever the page sends goes nowhere.
  EXPECT_EQ(arguments(sidecar("bin/tarvuno")), Args{});
  // Where no slot is a pattern, an empty string passes as no arguments, while the string "x" for
  // the same program is refused in the test above. An array passes with any content and is
  // dropped.
  EXPECT_EQ(arguments(sidecar("bin/tarvuno", std::string())), Args{});
  EXPECT_EQ(arguments(sidecar("bin/tarvuno", Args{"a", "b"})), Args{});
  // Fixed slots stand in their places; pattern slots take the page's argument there; the
  // page's arguments beyond the slots are dropped.
  EXPECT_EQ(arguments(sidecar("bin/report", Args{"ignored", "2024-01", "ignored", "Ab_9", "more"})),
            (Args{"--month", "2024-01", "--quiet", "Ab_9"}));
  // What the page sends in the place of a fixed slot is not checked, so empty strings do there.
  // The last argument is "été" in UTF-8: `\w` must match letters beyond ASCII.
  EXPECT_EQ(arguments(sidecar("bin/report", Args{"", "2024-01", "", "\xC3\xA9t\xC3\xA9"})),
            (Args{"--month", "2024-01", "--quiet", "\xC3\xA9t\xC3\xA9"}));
  // With fixed slots only, nothing is needed from the page, so even null is enough.
  EXPECT_EQ(arguments(sidecar("tools/fixed")), (Args{"-a", "-b"}));
  EXPECT_EQ(arguments(sidecar("tools/fixed", std::string())), (Args{"-a", "-b"}));
  EXPECT_EQ(arguments(sidecar("tools/fixed", Args{"x"})), (Args{"-a", "-b"}));
  // Any arguments: as sent.
  EXPECT_EQ(arguments(sidecar("bin/any")), Args{});
  // A single string becomes exactly one argument; it is not split at the blank.
  EXPECT_EQ(arguments(sidecar("bin/any", std::string("one arg"))), Args{"one arg"});
  EXPECT_EQ(arguments(sidecar("bin/any", Args{"a", "", "-c"})), (Args{"a", "", "-c"}));
}

TEST(ShellPreparation, TheCommandRunsTheFileBesideTheShellWithTheOptions) {
  const auto executable = current_executable();
  ASSERT_TRUE(executable);
  // Only the last component of the name is used: "bin/any" is looked for as "any", plus the
  // platform's suffix, in the directory of the running executable, which here is the test itself.
  const auto beside = [&](const std::string& name) {
    return (executable->parent_path() / (name + std::string(executable_suffix))).string();
  };

  auto any = prepare_invocation(kExternal, scope(), sidecar("bin/any"));
  ASSERT_TRUE(any);
  EXPECT_EQ(any->program, beside("any"));

  // Without options the command must leave everything to the runner's defaults: the environment
  // kept, no variables added, no directory and no encoding.
  ProgramRequest inherit = sidecar("bin/tarvuno");
  auto inherited = prepare_invocation(kExternal, scope(), inherit);
  ASSERT_TRUE(inherited);
  EXPECT_EQ(inherited->program, beside("tarvuno"));
  EXPECT_FALSE(inherited->clear_env);
  EXPECT_TRUE(inherited->env.empty());
  EXPECT_FALSE(inherited->cwd);
  EXPECT_FALSE(inherited->encoding);

  ProgramRequest options = sidecar("bin/tarvuno");
  options.options.cwd = "/srv/billing";
  options.options.clear_env = true;
  options.options.env = {{"LANG", "C"}};
  // Encoding labels are matched without regard to case or surrounding blanks. In the WHATWG
  // Encoding Standard "latin1" is a label of windows-1252, which is why that name comes out below.
  options.options.encoding = " LATIN1 ";
  auto prepared = prepare_invocation(kExternal, scope(), options);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->cwd, "/srv/billing");
  EXPECT_TRUE(prepared->clear_env);
  EXPECT_EQ(prepared->env, (std::map<std::string, std::string>{{"LANG", "C"}}));
  ASSERT_TRUE(prepared->encoding);
  EXPECT_EQ(prepared->encoding->name(), "windows-1252");
}

TEST(ShellPreparation, TheExtensionOfTheLastComponentIsWhatComesOff) {
  // "bin/tarvuno.exe" is on the list as "bin/tarvuno" but not in the scope under that name.
  const std::vector<std::string> external = {"bin/tarvuno", "v1.2/tool", "bin/.hidden"};
  // Each name is in the scope in full, so only the external list can refuse it. "v1.2/tool.sh"
  // becomes "v1.2/tool", as the dot in the directory is no extension. ".hidden" stays whole,
  // because a leading dot starts none.
  ShellScope any = {
      .open = std::nullopt,
      .programs = {{.name = "v1.2/tool.sh", .command = "", .slots = {}, .sidecar = true},
                   {.name = "bin/.hidden", .command = "", .slots = {}, .sidecar = true},
                   {.name = "bin/tarvuno.tar.gz", .command = "", .slots = {}, .sidecar = true}}};
  EXPECT_TRUE(prepare_invocation(external, any, sidecar("v1.2/tool.sh")));
  EXPECT_TRUE(prepare_invocation(external, any, sidecar("bin/.hidden")));
  // Only the last extension comes off: "bin/tarvuno.tar.gz" becomes "bin/tarvuno.tar", which is
  // not on the list. Removing all of them would let it through as "bin/tarvuno".
  auto double_extension = prepare_invocation(external, any, sidecar("bin/tarvuno.tar.gz"));
  ASSERT_FALSE(double_extension);
  EXPECT_EQ(double_extension.error().message,
            "sidecar not configured under `external_programs`: bin/tarvuno.tar.gz");
}

}  // namespace
}  // namespace tarvuno::bridge::shell
