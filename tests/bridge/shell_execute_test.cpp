// "execute" and "executeAndReturn" through the bridge and the real runner, on a sidecar that
// logs every start: a program gets exactly what the scope checked, and a request whose bytes it
// could not get whole starts nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bridge/modules/shell_module.hpp"
#include "test_shell.hpp"

namespace tarvuno::bridge {
namespace {

using json::Json;
using testing::TestShell;
using namespace std::chrono_literals;

constexpr std::string_view kCsvPattern = R"(^[^-].*\.csv$)";
constexpr std::string_view kWordPattern = R"(^\w+$)";
constexpr std::string_view kCommands[] = {"executeAndReturn", "execute"};

text::Regex pattern(std::string_view source) {
  auto compiled = text::Regex::compile(source);
  EXPECT_TRUE(compiled);
  return *compiled;
}

// The Shell module with one sidecar that takes a file name ending in ".csv" and a word.
class ExecuteTest : public ::testing::Test {
 protected:
  ExecuteTest() {
    ShellSettings settings;
    settings.external_programs = {"bin/recording_sidecar"};
    settings.scope.programs = {
        {.name = "bin/recording_sidecar",
         .command = "",
         .slots = std::vector<ArgumentSlot>{{pattern(kCsvPattern)}, {pattern(kWordPattern)}},
         .sidecar = true}};
    shell_.bridge().add_module(std::make_unique<ShellModule>(std::move(settings)));
  }
  ~ExecuteTest() override { std::filesystem::remove(log_); }

  // What the page is answered for `cmd` with `args` and `options`, to whose `env` the sidecar's
  // log is added.
  TestShell::Reply run(std::string_view cmd, const Json& args, Json options) {
    options["sidecar"] = true;
    options["env"]["RECORDING_SIDECAR_LOG"] = log_.string();
    Json message = {{"cmd", std::string(cmd)},
                    {"program", "bin/recording_sidecar"},
                    {"args", args},
                    {"options", options}};
    if (cmd == "execute") message["onEventFn"] = 1;
    const std::uint64_t id = next_id_;
    next_id_ += 2;
    const auto reply = shell_.call("main", id, {{"__hostModule", "Shell"}, {"message", message}});
    EXPECT_TRUE(reply) << message.dump();
    return reply.value_or(TestShell::Reply{.resolved = false, .value = "(no reply)"});
  }

  // The arguments of each start of the sidecar so far, once there are `count` of them (or the
  // time is up).
  std::vector<std::string> starts(std::size_t count = 0) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      std::vector<std::string> lines;
      std::ifstream file(log_, std::ios::binary);
      for (std::string line; std::getline(file, line);) lines.push_back(line);
      if (lines.size() >= count || std::chrono::steady_clock::now() >= deadline) return lines;
      std::this_thread::sleep_for(10ms);
    }
  }

  std::filesystem::path log_ = std::filesystem::temp_directory_path() /
                               ("bridge_shell_starts_" + std::to_string(std::random_device()()));
  TestShell shell_{{"main"}};
  std::uint64_t next_id_ = 10;
};

TEST_F(ExecuteTest, WhatTheProgramWouldNotReceiveAsCheckedIsRefusedBeforeItStarts) {
  const std::string cannot = ", which the program cannot receive";
  const std::string directory = std::filesystem::temp_directory_path().string();
  struct Case {
    const char* name;
    Json args;
    Json options;
    std::string text;
  };
  const Case cases[] = {
      {"nul in an argument the pattern passes",
       {std::string("/etc/passwd\0.csv", 16), "june"},
       Json::object(),
       "Argument at position 0 holds a NUL character" + cannot},
      {"line feed after a word",
       {"report.csv", "june\n"},
       Json::object(),
       "Scoped command argument at position 1 was found, but failed regex validation " +
           std::string(kWordPattern)},
      {"line feed after the file name",
       {"report.csv\n", "june"},
       Json::object(),
       "Scoped command argument at position 0 was found, but failed regex validation " +
           std::string(kCsvPattern)},
      {"nul in the working directory",
       {"report.csv", "june"},
       {{"cwd", directory + std::string("\0/elsewhere", 10)}},
       "The working directory holds a NUL character" + cannot},
      {"nul in a variable name",
       {"report.csv", "june"},
       {{"env", {{std::string("LANG\0PATH", 9), "C"}}}},
       "An environment variable name holds a NUL character" + cannot},
      {"nul in a variable value",
       {"report.csv", "june"},
       {{"env", {{"LANG", std::string("C\0PATH=/x", 9)}}}},
       "The value of environment variable LANG holds a NUL character" + cannot},
      {"empty variable name",
       {"report.csv", "june"},
       {{"env", {{"", "1"}}}},
       "Environment variable names cannot be empty"},
      {"variable name holding =",
       {"report.csv", "june"},
       {{"env", {{"PATH=/x", "1"}}}},
       "The environment variable name PATH=/x holds \"=\", which the program would read as the "
       "end of the name"},
  };
  for (const Case& test : cases) {
    for (const std::string_view cmd : kCommands) {
      SCOPED_TRACE(std::string(test.name) + " (" + std::string(cmd) + ")");
      const TestShell::Reply reply = run(cmd, test.args, test.options);
      EXPECT_FALSE(reply.resolved);
      EXPECT_EQ(reply.value, test.text);
    }
  }
  // What passes starts, with the arguments checked and nothing beyond the slots.
  for (const std::string_view cmd : kCommands) {
    EXPECT_TRUE(run(cmd, {"report.csv", "june", "more"}, Json::object()).resolved) << cmd;
  }
  EXPECT_EQ(starts(2), (std::vector<std::string>{"report.csv june ", "report.csv june "}));
}

}  // namespace
}  // namespace tarvuno::bridge
