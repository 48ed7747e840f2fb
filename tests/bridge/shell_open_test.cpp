// "open" through the bridge: the program name first, then the open pattern, then the desktop.
#include <gtest/gtest.h>

#include <mutex>

#include "bridge/modules/shell_module.hpp"
#include "bridge/scripts.hpp"
#include "test_shell.hpp"

namespace tarvuno::bridge {
namespace {

using testing::TestShell;

constexpr std::string_view kOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

struct Opened {
  std::string target;
  std::optional<desktop::OpenWith> with;
  bool operator==(const Opened&) const = default;
};

// The Shell module with the shell's open pattern (or none), on a desktop that records what it
// is asked to open, and fails for targets that say so.
class OpenTest : public ::testing::Test {
 protected:
  void start(std::optional<std::string_view> open_pattern) {
    ShellSettings settings;
    if (open_pattern) settings.scope.open = *text::Regex::compile(*open_pattern);
    settings.open = [this](const std::string& target,
                           std::optional<desktop::OpenWith> with) -> Result<void> {
      std::lock_guard lock(mutex_);
      opened_.push_back({target, with});
      if (target.ends_with("/unhandled")) return fail("no handler for this (os error 2)");
      return {};
    };
    shell_.bridge().add_module(std::make_unique<ShellModule>(std::move(settings)));
  }

  // The reply the page gets for `open` of `path` with `with`.
  std::string answer(const std::string& path, const json::Json& with = nullptr) {
    const std::uint64_t id = next_id_;
    next_id_ += 2;
    json::Json message = {{"cmd", "open"}, {"path", path}};
    if (!with.is_null()) message["with"] = with;
    shell_.post_message(
        "main", TestShell::message(id, id + 1, {{"__hostModule", "Shell"}, {"message", message}}));
    std::string reply;
    const std::string resolved = host::page_call_script(reply_call(id, "null"));
    const std::string rejected_prefix = host::page_call_script(reply_call(id + 1, "\x01"));
    const std::string prefix = rejected_prefix.substr(0, rejected_prefix.find('\x01'));
    EXPECT_TRUE(shell_.native("main").wait_for([&](const std::string& script) {
      if (script == resolved) {
        reply = "resolved";
        return true;
      }
      if (script.starts_with(prefix)) {
        const std::size_t start = prefix.size();
        reply = json::Json::parse(script.substr(start, script.rfind(",false)") - start));
        return true;
      }
      return false;
    })) << path;
    return reply;
  }

  std::vector<Opened> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

  TestShell shell_{{"main"}};
  std::uint64_t next_id_ = 10;
  std::mutex mutex_;
  std::vector<Opened> opened_;
};

TEST_F(OpenTest, TheOpenPatternDecidesWhatMayBeOpened) {
  start(kOpenPattern);
  const std::string refused =
      "shell error: failed to open: Scoped command argument at position 0 was found, but failed "
      "regex validation " +
      std::string(kOpenPattern);
  struct Case {
    std::string path;
    bool opens;
  };
  const Case cases[] = {
      {"https://x", false},
      {"https://xy", true},
      {"http://a/", true},
      {"mailto:ab", true},
      {"mailto:a", false},
      {"tel:0123", true},
      {"HTTPS://example", false},
      {"file:///etc/passwd", false},
      {"https://x\n", false},
      {"https://x\ny", false},
      {"https://\xC3\xA9t\xC3\xA9", true},
      {" https://xy", false},
      {"ftp://files", false},
      {"", false},
  };
  std::vector<Opened> expected;
  for (const Case& c : cases) {
    EXPECT_EQ(answer(c.path), c.opens ? "resolved" : refused) << json::dump(c.path);
    if (c.opens) expected.push_back({c.path, std::nullopt});
  }
  EXPECT_EQ(opened(), expected);
}

TEST_F(OpenTest, TheProgramNameIsCheckedFirstAndPassedOn) {
  start(kOpenPattern);
  EXPECT_EQ(answer("file:///etc/passwd", "opera"), "unknown program name: opera");
  EXPECT_EQ(answer("https://example.com", "Google Chrome "),
            "unknown program name: Google Chrome ");
  EXPECT_EQ(answer("https://example.com", "Firefox"), "resolved");
  EXPECT_EQ(answer("https://example.com", "google chrome"), "resolved");
  EXPECT_EQ(opened(), (std::vector<Opened>{{"https://example.com", desktop::OpenWith::Firefox},
                                           {"https://example.com", desktop::OpenWith::Chrome}}));
}

TEST_F(OpenTest, WithoutAPatternAnythingGoesToTheDesktopAndItsFailureIsTold) {
  start(std::nullopt);
  EXPECT_EQ(answer("/home/me/Buku Panduan Tarvuno.pdf"), "resolved");
  EXPECT_EQ(answer("https://example.com/unhandled"),
            "shell error: failed to open: Scoped shell IO error: no handler for this (os error 2)");
}

}  // namespace
}  // namespace tarvuno::bridge
