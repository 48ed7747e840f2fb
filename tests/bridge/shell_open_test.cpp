// "open" through the bridge: the program name first, then the open pattern, then the desktop.
#include <gtest/gtest.h>

#include <mutex>

#include "bridge/modules/shell_module.hpp"
#include "test_shell.hpp"

namespace tarvuno::bridge {
namespace {

using testing::TestShell;

constexpr std::string_view kOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
constexpr std::string_view kNulInPath =
    "Argument at position 0 holds a NUL character, which the program cannot receive";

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

  // What the page is answered for `open` of `path` with `with`: "resolved", or the refusal.
  std::string answer(const std::string& path, const json::Json& with = nullptr) {
    const std::uint64_t id = next_id_;
    next_id_ += 2;
    json::Json message = {{"cmd", "open"}, {"path", path}};
    if (!with.is_null()) message["with"] = with;
    const auto reply = shell_.call("main", id, {{"__hostModule", "Shell"}, {"message", message}});
    EXPECT_TRUE(reply) << path;
    if (!reply) return "(no reply)";
    if (reply->resolved) return reply->value.is_null() ? "resolved" : reply->value.dump();
    return reply->value.get<std::string>();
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

// The desktop gets the path as a C string, cut at a NUL, so a path holding one is refused even
// where the pattern would pass it; and `$` is the end of the path, not the place before a final
// line feed.
TEST_F(OpenTest, WhatThePatternChecksIsWhatTheDesktopGets) {
  constexpr std::string_view kPdfPattern = R"(^[^-].*\.pdf$)";
  start(kPdfPattern);
  const std::string failed = "shell error: failed to open: ";
  const std::string nul = failed + std::string(kNulInPath);
  const std::string mismatch =
      failed + "Scoped command argument at position 0 was found, but failed regex validation " +
      std::string(kPdfPattern);
  EXPECT_EQ(answer(std::string("/etc/passwd\0.pdf", 16)), nul);
  EXPECT_EQ(answer("guide.pdf\n"), mismatch);
  EXPECT_EQ(answer("-guide.pdf"), mismatch);
  EXPECT_EQ(answer("guide.pdf"), "resolved");
  EXPECT_EQ(opened(), (std::vector<Opened>{{"guide.pdf", std::nullopt}}));
}

TEST_F(OpenTest, WithoutAPatternAnythingGoesToTheDesktopAndItsFailureIsTold) {
  start(std::nullopt);
  EXPECT_EQ(answer("/home/me/Buku Panduan Tarvuno.pdf"), "resolved");
  EXPECT_EQ(answer("https://example.com/unhandled"),
            "shell error: failed to open: Scoped shell IO error: no handler for this (os error 2)");
  // Except what the desktop would not get whole.
  EXPECT_EQ(answer(std::string("/home/me/a.pdf\0.sh", 18)),
            "shell error: failed to open: " + std::string(kNulInPath));
  EXPECT_EQ(opened().size(), 2u);
}

}  // namespace
}  // namespace tarvuno::bridge
