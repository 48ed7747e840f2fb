// The Window module: decoding of its commands and window descriptions, the calls they make on the
// native window, label resolution and window creation, and the refusals pages see.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "bridge/events.hpp"
#include "bridge/message.hpp"
#include "bridge/modules/window_config_decoding.hpp"
#include "bridge/modules/window_manage.hpp"
#include "bridge/modules/window_module.hpp"
#include "bridge/scripts.hpp"
#include "test_shell.hpp"

namespace tarvuno::bridge {
namespace {

using ::testing::HasSubstr;
using testing::RecordingWindow;
using testing::TestShell;
using Json = json::Json;

// Leaves the `payload` key out altogether, which is not the same as a null payload: setMinSize
// with null clears the limit, while setSize without the key is refused.
Json command(std::string_view type) {
  return {{"type", type}};
}

Json command(std::string_view type, const Json& payload) {
  return {{"type", type}, {"payload", payload}};
}

// Width and height are Json rather than numbers so that the decoding cases can also pass strings,
// null, fractions and negative values.
Json size(std::string_view type, const Json& width, const Json& height) {
  return {{"type", type}, {"data", {{"width", width}, {"height", height}}}};
}

Json position(std::string_view type, const Json& x, const Json& y) {
  return {{"type", type}, {"data", {{"x", x}, {"y", y}}}};
}

// The operations a decoded command performs on `label` and what it answers.
struct Performed {
  // Just the entries this command added to the platform's record, each beginning with the label of
  // the window it was done to.
  std::vector<std::string> operations;
  Result<Json> answer;
};

// Decodes on the test thread, runs the decoded operation on the UI thread and cuts the new entries
// off the end of the platform's record. The label must name an open window, as the lookup is
// dereferenced at once.
Performed perform(TestShell& shell, const std::string& label, const Json& cmd) {
  auto operation = decode_window_operation(cmd);
  EXPECT_TRUE(operation) << cmd.dump() << ": " << operation.error().message;
  if (!operation) return {{}, fail("undecodable")};
  // The record is shared by all windows and keeps growing, so its length now marks where this
  // command's own entries will begin.
  const std::size_t before = shell.platform().operations().size();
  Result<Json> answer;
  shell.on_ui([&] { answer = (*operation)(*shell.window(label)); });
  // What the operation posted, such as a close request, has run too.
  shell.on_ui([] {});
  const auto all = shell.platform().operations();
  return {{all.begin() + static_cast<std::ptrdiff_t>(before), all.end()}, std::move(answer)};
}

// A command that decodes gives the text "decoded", so a case that should have been refused shows
// up as a plain mismatch of strings and error() is not asked of a success.
std::string decoding_error(const Json& cmd) {
  auto operation = decode_window_operation(cmd);
  return operation ? "decoded" : operation.error().message;
}

// Sends each setter through decoding to the native window and compares the one operation recorded
// there. Sizes and positions must arrive in physical pixels whichever unit the command used.
TEST(WindowCommands, SettersReachTheNativeWindowWithPhysicalValues) {
  TestShell shell({"main"});
  // A factor other than 1 tells the two units apart: logical values are multiplied and rounded,
  // physical ones pass unchanged.
  shell.on_ui([&] { shell.native("main").state.scale_factor = 2; });
  struct Case {
    Json cmd;
    std::string operation;
  };
  // At factor 2 a logical 400.3x300 becomes 800.6x600 and is rounded to 801x600, and a logical x
  // of -10.5 becomes -21. A null payload is a valid value for the size limits and for the
  // attention request, where it takes the setting back.
  const Case cases[] = {
      {command("setSize", size("Logical", 400.3, 300)), "inner size 801x600"},
      {command("setSize", size("Physical", 801, 600)), "inner size 801x600"},
      {command("setMinSize", size("Logical", 10, 20.5)), "min size 20x41"},
      {command("setMinSize", nullptr), "min size none"},
      {command("setMaxSize", size("Physical", 1000, 900)), "max size 1000x900"},
      {command("setMaxSize", nullptr), "max size none"},
      {command("setPosition", position("Logical", -10.5, 20)), "outer position -21,40"},
      {command("setPosition", position("Physical", -7, 3)), "outer position -7,3"},
      {command("setCursorPosition", position("Logical", 5, 6)), "cursor position 10,12"},
      {command("setTitle", "Rechnung März"), "title Rechnung März"},
      {command("setResizable", false), "resizable false"},
      {command("setMaximizable", false), "maximizable false"},
      {command("setMinimizable", true), "minimizable true"},
      {command("setClosable", false), "closable false"},
      {command("setDecorations", false), "decorations off"},
      {command("setAlwaysOnTop", true), "always on top true"},
      {command("setContentProtected", true), "content protected true"},
      {command("setFullscreen", true), "fullscreen true"},
      {command("setSkipTaskbar", true), "skip taskbar true"},
      {command("setCursorGrab", true), "cursor grab true"},
      {command("setCursorVisible", false), "cursor visible false"},
      {command("setIgnoreCursorEvents", true), "ignore cursor events true"},
      {command("setCursorIcon", "nwseresize"),
       "cursor icon " + std::to_string(static_cast<int>(host::CursorIcon::NwseResize))},
      {command("setCursorIcon", "default"), "cursor icon 0"},
      {command("requestUserAttention", {{"type", "Critical"}}), "attention critical"},
      {command("requestUserAttention", {{"type", "Informational"}}), "attention informational"},
      {command("requestUserAttention", nullptr), "attention none"},
      {command("setIcon",
               {{"icon",
                 {{"rgba", Json::array({1, 2, 3, 4, 5, 6, 7, 8})}, {"width", 1}, {"height", 2}}}}),
       "icon 1x2 8 bytes"},
      {command("maximize"), "maximize"},
      {command("unmaximize"), "unmaximize"},
      {command("minimize"), "minimize"},
      {command("unminimize"), "unminimize"},
      {command("show"), "show"},
      {command("hide"), "hide"},
      {command("center"), "center"},
      {command("setFocus"), "focus"},
      {command("startDragging"), "start dragging"},
      {command("print"), "print"},
  };
  for (const Case& c : cases) {
    const Performed performed = perform(shell, "main", c.cmd);
    // Comparing with a list of one entry also catches a setter that does nothing or does its work
    // twice.
    EXPECT_EQ(performed.operations, std::vector<std::string>{"main " + c.operation})
        << c.cmd.dump();
    // Has to stop the test on a failed answer, because the next line dereferences it. Setters
    // answer with JSON null.
    ASSERT_TRUE(performed.answer) << c.cmd.dump();
    EXPECT_EQ(*performed.answer, nullptr) << c.cmd.dump();
  }
}

// Logical values are doubles without a useful bound, and converting a double outside the range of
// an integer type is undefined in C++, so they have to be clamped before the conversion.
TEST(WindowCommands, HugeLogicalValuesStayWithinThePhysicalTypes) {
  TestShell shell({"main"});
  // The width 1e300 stops at 4294967295, the largest unsigned 32-bit value, and the height -5
  // stops at 0. Positions are signed and stop at both ends of the 32-bit range instead.
  EXPECT_EQ(perform(shell, "main", command("setSize", size("Logical", 1e300, -5))).operations,
            std::vector<std::string>{"main inner size 4294967295x0"});
  EXPECT_EQ(
      perform(shell, "main", command("setPosition", position("Logical", -1e300, 1e300))).operations,
      std::vector<std::string>{"main outer position -2147483648,2147483647"});
}

// Writes distinct values straight into the recorded state and reads each back through its getter.
// Inner and outer values differ, so a getter that reads the wrong one of the two is noticed.
TEST(WindowCommands, GettersAnswerWhatTheNativeWindowHolds) {
  TestShell shell({"main"});
  shell.on_ui([&] {
    test_host::RecordedState& state = shell.native("main").state;
    state.scale_factor = 1.5;
    state.inner_size = {1200, 900};
    state.outer_size = {1202, 930};
    state.inner_position = {11, 42};
    state.outer_position = {10, -20};
    state.maximized = true;
    state.focused = true;
    state.title = "Tarvuno";
    state.theme = host::Theme::Dark;
    // The second monitor has no name, which must come out as a null `name` and not as an empty
    // string or an absent key. Its negative y checks that positions stay signed.
    state.monitors = {
        {.name = "left", .size = {1920, 1080}, .position = {0, 0}, .scale_factor = 1},
        {.name = std::nullopt, .size = {2560, 1440}, .position = {1920, -100}, .scale_factor = 1.5},
    };
  });
  const Json left = {{"name", "left"},
                     {"size", {{"width", 1920}, {"height", 1080}}},
                     {"position", {{"x", 0}, {"y", 0}}},
                     {"scaleFactor", 1.0}};
  const Json right = {{"name", nullptr},
                      {"size", {{"width", 2560}, {"height", 1440}}},
                      {"position", {{"x", 1920}, {"y", -100}}},
                      {"scaleFactor", 1.5}};
  // Values not set above, such as isDecorated and isVisible, are what the recorded window starts
  // with. The primary monitor is expected to be the first entry and the current one the second, so
  // mixing up the two getters would show.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"scaleFactor", 1.5},
      {"innerSize", {{"width", 1200}, {"height", 900}}},
      {"outerSize", {{"width", 1202}, {"height", 930}}},
      {"innerPosition", {{"x", 11}, {"y", 42}}},
      {"outerPosition", {{"x", 10}, {"y", -20}}},
      {"isMaximized", true},
      {"isMinimized", false},
      {"isFullscreen", false},
      {"isFocused", true},
      {"isDecorated", true},
      {"isResizable", true},
      {"isMaximizable", true},
      {"isMinimizable", true},
      {"isClosable", true},
      {"isVisible", true},
      {"title", "Tarvuno"},
      {"theme", "dark"},
      {"primaryMonitor", left},
      {"currentMonitor", right},
      {"availableMonitors", Json::array({left, right})},
  };
  for (const auto& [type, expected] : cases) {
    const Performed performed = perform(shell, "main", command(type));
    // A getter must not leave an operation in the record, since it only asks.
    EXPECT_TRUE(performed.operations.empty()) << type;
    ASSERT_TRUE(performed.answer) << type;
    EXPECT_EQ(*performed.answer, expected) << type;
  }
  // Without monitors the two kinds of answer part: a single monitor becomes null, while the list
  // stays an array with nothing in it.
  shell.on_ui([&] { shell.native("main").state.monitors.clear(); });
  EXPECT_EQ(*perform(shell, "main", command("currentMonitor")).answer, nullptr);
  EXPECT_EQ(*perform(shell, "main", command("availableMonitors")).answer, Json::array());
}

// A toggle depends on the state the window reports at that moment. The `__toggleMaximize` form
// also asks whether the window is resizable, which the plain toggleMaximize does not.
TEST(WindowCommands, TogglesAskTheWindowFirst) {
  TestShell shell({"main"});
  // Changes the state directly, so that preparing a step adds no operation to the ones being
  // compared.
  auto set = [&](bool resizable, bool maximized) {
    shell.on_ui([&] {
      shell.native("main").state.resizable = resizable;
      shell.native("main").state.maximized = maximized;
    });
  };
  using Ops = std::vector<std::string>;
  set(false, false);
  // On a window that can't be resized this form performs nothing, and the command must still
  // decode.
  EXPECT_EQ(perform(shell, "main", command("__toggleMaximize")).operations, Ops{});
  // The same fixed-size window is maximized by the plain form. The recorded window keeps the new
  // state, which is why the identical command on the next line unmaximizes it.
  EXPECT_EQ(perform(shell, "main", command("toggleMaximize")).operations, Ops{"main maximize"});
  EXPECT_EQ(perform(shell, "main", command("toggleMaximize")).operations, Ops{"main unmaximize"});
  set(true, false);
  // Once the window is resizable, this form switches back and forth like the plain one.
  EXPECT_EQ(perform(shell, "main", command("__toggleMaximize")).operations, Ops{"main maximize"});
  EXPECT_EQ(perform(shell, "main", command("__toggleMaximize")).operations, Ops{"main unmaximize"});
  // The developer tools follow the same pattern: the first toggle opens them and the second,
  // finding them open, closes them.
  EXPECT_EQ(perform(shell, "main", command("__toggleDevtools")).operations,
            Ops{"main open devtools"});
  EXPECT_EQ(perform(shell, "main", command("__toggleDevtools")).operations,
            Ops{"main close devtools"});
}

// A close command does not destroy the window outright. It raises a close request that a listening
// page can hold, so the same command has two outcomes depending on whether a listener is
// registered.
TEST(WindowCommands, CloseIsAskedForLikeTheCloseBox) {
  TestShell shell({"main", "help"});
  // The page of `help` listening to its own close requests holds them.
  std::uint64_t document = 0;
  // The listener is registered for a particular document, so the number of the one now in the
  // window is read first, on the UI thread.
  shell.on_ui([&] { document = shell.native("help").document(); });
  // The 1 is the listener's id, by which it is removed again below.
  shell.bridge().events().page_listeners().add("help", "help", "host://close-requested", 1,
                                               document);
  // The command succeeds even though the close is held: its answer says that the request was made,
  // not that the window is gone. As perform waits for the posted request too, the absence of a
  // destroy on the next line is a result and not a matter of timing.
  ASSERT_TRUE(perform(shell, "help", command("close")).answer);
  EXPECT_THAT(shell.platform().operations(), ::testing::Not(::testing::Contains("help destroy")));
  shell.bridge().events().page_listeners().remove("help", 1);
  // With the listener gone nothing holds the request, and the identical command now destroys the
  // window.
  ASSERT_TRUE(perform(shell, "help", command("close")).answer);
  EXPECT_THAT(shell.platform().operations(), ::testing::Contains("help destroy"));
  // A destroyed window is also forgotten by the host, whose lookup by label then gives null.
  EXPECT_EQ(shell.window("help"), nullptr);
}

// Pins the exact texts that pages get for arguments of the wrong shape. Decoding alone decides
// these cases, so no shell is started.
TEST(WindowCommands, MalformedArgumentsFailWithTheDecodingTexts) {
  // A size is checked for its `type`, then for its `data`, then for the fields inside. Physical
  // numbers must be integers within range: 2147483648 is one more than a signed 32-bit position
  // can hold, and 1.5 is refused rather than rounded. Logical numbers may be any JSON number. An
  // icon tells only that no accepted form matched, whether a path, a bare array, a byte of 256 or
  // a width of -1 was the reason; just an absent `icon` key is named.
  const std::vector<std::pair<Json, std::string>> cases = {
      {command("setSize"), "missing field `payload`"},
      {command("setSize", "big"),
       "invalid type: string \"big\", expected internally tagged enum Size"},
      {command("setSize", {{"data", {{"width", 1}, {"height", 1}}}}), "missing field `type`"},
      {command("setSize", {{"type", "Physical"}}), "missing field `data`"},
      {command("setSize", {{"type", "Physical"}, {"data", {{"width", 1}}}}),
       "missing field `height`"},
      {command("setSize", size("Physical", -1, 2)), "invalid value: integer `-1`, expected u32"},
      {command("setSize", size("Physical", 1.5, 2)),
       "invalid type: floating point `1.5`, expected u32"},
      {command("setSize", size("Logical", "wide", 2)),
       "invalid type: string \"wide\", expected f64"},
      {command("setPosition", position("Physical", 2147483648LL, 0)),
       "invalid value: integer `2147483648`, expected i32"},
      {command("setMinSize", size("Physical", 1, nullptr)), "invalid type: null, expected u32"},
      {command("setResizable", "yes"), "invalid type: string \"yes\", expected a boolean"},
      {command("setTitle", 3), "invalid type: integer `3`, expected a string"},
      {command("setIcon", {{"icon", "icons/32x32.png"}}),
       "data did not match any variant of untagged enum IconDto"},
      {command("setIcon", {{"icon", Json::array({1, 2, 3, 4})}}),
       "data did not match any variant of untagged enum IconDto"},
      {command("setIcon", {{"icon", {{"rgba", Json::array({256})}, {"width", 1}, {"height", 1}}}}),
       "data did not match any variant of untagged enum IconDto"},
      {command("setIcon", {{"icon", {{"rgba", Json::array()}, {"width", -1}, {"height", 1}}}}),
       "data did not match any variant of untagged enum IconDto"},
      {command("setIcon", Json::object()), "missing field `icon`"},
      {Json::object(), "missing field `type`"},
  };
  for (const auto& [cmd, text] : cases) EXPECT_EQ(decoding_error(cmd), text) << cmd.dump();
}

// These icons decode, as perform itself expects, and are refused only when the operation runs. The
// error is therefore in the answer and not in the decoding.
TEST(WindowCommands, IconsWhosePixelsDoNotMatchTheirSizeAreRefused) {
  TestShell shell({"main"});
  const auto icon = [](Json rgba, int width, int height) {
    return command("setIcon",
                   {{"icon", {{"rgba", std::move(rgba)}, {"width", width}, {"height", height}}}});
  };
  // Two pixels of four bytes each need 8 bytes, but only 4 are given.
  Performed short_icon = perform(shell, "main", icon(Json::array({1, 2, 3, 4}), 2, 1));
  ASSERT_FALSE(short_icon.answer);
  EXPECT_EQ(short_icon.answer.error().message,
            "the icon's rgba bytes (4) are not four for each of its 2x1 pixels");
  // Zero bytes do match zero pixels, 4 * 0 * 0 being 0, so comparing the lengths would let this
  // icon through and the empty size needs a check of its own.
  Performed empty = perform(shell, "main", icon(Json::array(), 0, 0));
  ASSERT_FALSE(empty.answer);
  EXPECT_EQ(empty.answer.error().message, "an icon needs at least one pixel");
  // A refused icon must not reach the native window, not even in part.
  EXPECT_TRUE(short_icon.operations.empty());
  EXPECT_TRUE(empty.operations.empty());
}

// The limit has to be applied to each side before the byte count is compared, because the product
// of two large sides can wrap around.
TEST(WindowCommands, IconsBeyondTheLargestSizeAreRefusedWhateverTheirBytes) {
  TestShell shell({"main"});
  // Takes the number of bytes apart from the size, so that a case can make them agree or disagree.
  // The value of the bytes does not matter.
  const auto icon = [](std::size_t bytes, std::uint64_t width, std::uint64_t height) {
    return command(
        "setIcon",
        {{"icon",
          {{"rgba", Json(std::vector<int>(bytes, 7))}, {"width", width}, {"height", height}}}});
  };
  const std::uint64_t huge = std::uint64_t{1} << 31;
  struct Case {
    Json cmd;
    std::string refusal;  // empty: set
  };
  // The icons of 4097 pixels carry exactly 4 * 4097 bytes, so their length is right and the limit
  // alone can refuse them. Those with a side of 4096 show that the limit itself is still allowed,
  // in either direction.
  const Case cases[] = {
      // Four bytes for each of 2^62 pixels come to 2^64, which is 0 in 64 bits.
      {icon(0, huge, huge), "an icon may be at most 4096x4096 pixels, not 2147483648x2147483648"},
      {icon(0, 4294967295u, 4294967295u),
       "an icon may be at most 4096x4096 pixels, not 4294967295x4294967295"},
      {icon(4097 * 4, 4097, 1), "an icon may be at most 4096x4096 pixels, not 4097x1"},
      {icon(4097 * 4, 1, 4097), "an icon may be at most 4096x4096 pixels, not 1x4097"},
      {icon(4096 * 4, 4096, 1), ""},
      {icon(4096 * 4, 1, 4096), ""},
  };
  for (const Case& c : cases) {
    Performed performed = perform(shell, "main", c.cmd);
    // An accepted icon reaches the window as a single operation; a refused one gives the full text
    // and leaves no operation behind.
    if (c.refusal.empty()) {
      EXPECT_TRUE(performed.answer) << performed.answer.error().message;
      EXPECT_EQ(performed.operations.size(), 1u);
    } else {
      ASSERT_FALSE(performed.answer);
      EXPECT_EQ(performed.answer.error().message, c.refusal);
      EXPECT_TRUE(performed.operations.empty());
    }
  }
}

// What a description of a new window is refused with: its decoding, then its checks.
std::string refusal(const Json& value) {
  // The decoding error is returned at once, so a description that doesn't decode never gets to the
  // checks and gives one text only.
  const auto config = decode_window_config(value);
  if (!config) return config.error().message;
  const auto checked = check_new_window(*config);
  return checked ? "accepted" : checked.error().message;
}

// Pins what a page gets when it describes nothing at all, since each key left out of a description
// falls back to these values.
TEST(WindowConfigDecoding, DefaultsForAnEmptyDescription) {
  const auto config = decode_window_config(Json::object());
  ASSERT_TRUE(config) << config.error().message;
  // The default label is an ordinary one, so an empty description clashes with an open window
  // called `main`.
  EXPECT_EQ(config->label, "main");
  EXPECT_EQ(config->url.kind, host::WindowUrl::Kind::App);
  EXPECT_EQ(config->url.value, "index.html");
  EXPECT_EQ(config->width, 800);
  EXPECT_EQ(config->height, 600);
  // Only that there is some title is fixed here, not its wording.
  EXPECT_FALSE(config->title.empty());
  EXPECT_TRUE(config->file_drop_enabled && config->resizable && config->maximizable &&
              config->minimizable && config->closable && config->focus && config->visible &&
              config->decorations);
  EXPECT_FALSE(config->center || config->fullscreen || config->transparent || config->maximized ||
               config->always_on_top || config->content_protected || config->skip_taskbar);
  // These have no default value and must stay unset, so that a window can tell "not given" from a
  // value such as an empty user agent.
  EXPECT_FALSE(config->x || config->y || config->min_width || config->max_height ||
               config->user_agent || config->theme || config->additional_browser_args);
  EXPECT_EQ(config->title_bar_style, "visible");
}

// Each name of two words is accepted in both spellings, and the two count as the same field.
TEST(WindowConfigDecoding, EveryFieldUnderItsCamelCaseAndItsKebabCaseName) {
  using Config = host::WindowConfig;
  struct Case {
    std::string camel, kebab;
    Json value;
    // A predicate rather than an expected value, because the fields have different types.
    std::function<bool(const Config&)> took;
  };
  // The values differ from what an empty description gives, for example false for fileDropEnabled,
  // which is on by default. A name that was silently ignored would therefore fail its predicate.
  const Case cases[] = {
      {"userAgent", "user-agent", "Kasse/2",
       [](const Config& c) { return c.user_agent == "Kasse/2"; }},
      {"fileDropEnabled", "file-drop-enabled", false,
       [](const Config& c) { return !c.file_drop_enabled; }},
      {"minWidth", "min-width", 100.5, [](const Config& c) { return c.min_width == 100.5; }},
      {"minHeight", "min-height", 50, [](const Config& c) { return c.min_height == 50; }},
      {"maxWidth", "max-width", 900, [](const Config& c) { return c.max_width == 900; }},
      {"maxHeight", "max-height", 700, [](const Config& c) { return c.max_height == 700; }},
      {"alwaysOnTop", "always-on-top", true, [](const Config& c) { return c.always_on_top; }},
      {"contentProtected", "content-protected", true,
       [](const Config& c) { return c.content_protected; }},
      {"skipTaskbar", "skip-taskbar", true, [](const Config& c) { return c.skip_taskbar; }},
      {"titleBarStyle", "title-bar-style", "Overlay",
       [](const Config& c) { return c.title_bar_style == "Overlay"; }},
      {"hiddenTitle", "hidden-title", true, [](const Config& c) { return c.hidden_title; }},
      {"acceptFirstMouse", "accept-first-mouse", true,
       [](const Config& c) { return c.accept_first_mouse; }},
      {"tabbingIdentifier", "tabbing-identifier", "tabs",
       [](const Config& c) { return c.tabbing_identifier == "tabs"; }},
      {"additionalBrowserArgs", "additional-browser-args", "--x",
       [](const Config& c) { return c.additional_browser_args == "--x"; }},
  };
  for (const Case& c : cases) {
    // Each spelling is decoded in a description of its own, so one can't stand in for the other.
    for (const std::string& name : {c.camel, c.kebab}) {
      const auto config = decode_window_config({{name, c.value}});
      ASSERT_TRUE(config) << name << ": " << config.error().message;
      EXPECT_TRUE(c.took(*config)) << name;
    }
    // Giving both spellings is an error even though their values are equal, and the text names the
    // camelCase form whichever came second.
    const auto both = decode_window_config({{c.camel, c.value}, {c.kebab, c.value}});
    ASSERT_FALSE(both) << c.camel;
    EXPECT_EQ(both.error().message, "duplicate field `" + c.camel + "`");
  }

  // Fields of a single word, each with a value other than its default where one is pinned above.
  // The label uses the punctuation that the rule allows, and the unknown key `skip` must be
  // ignored and not refused.
  const auto plain = decode_window_config({{"label", "help/2:a_b-c"},
                                           {"center", true},
                                           {"x", 10},
                                           {"y", -20.5},
                                           {"width", 320},
                                           {"height", 240.5},
                                           {"resizable", false},
                                           {"maximizable", false},
                                           {"minimizable", false},
                                           {"closable", false},
                                           {"title", "Hilfe"},
                                           {"fullscreen", true},
                                           {"focus", false},
                                           {"transparent", true},
                                           {"maximized", true},
                                           {"visible", false},
                                           {"decorations", false},
                                           {"theme", "Dark"},
                                           {"skip", true}});
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(plain->label, "help/2:a_b-c");
  EXPECT_TRUE(plain->center && plain->fullscreen && plain->transparent && plain->maximized);
  EXPECT_EQ(plain->x, 10);
  EXPECT_EQ(plain->y, -20.5);
  EXPECT_EQ(plain->width, 320);
  EXPECT_EQ(plain->height, 240.5);
  EXPECT_FALSE(plain->resizable || plain->maximizable || plain->minimizable || plain->closable ||
               plain->focus || plain->visible || plain->decorations);
  EXPECT_EQ(plain->title, "Hilfe");
  // The theme is sent as "Dark" and kept in lower case, unlike the title bar style above, which
  // keeps the case it was sent in.
  EXPECT_EQ(plain->theme, "dark");
}

// Covers the refusals of both stages through refusal(): values of the wrong type as well as labels
// and URLs that are well formed but not allowed.
TEST(WindowConfigDecoding, RefusesBadLabelsUrlsAndTypes) {
  // URL parsers ignore the case of a scheme, strip leading blanks and drop tabs and line breaks
  // inside the text, so "java\tscr\nipt:" is still a javascript URL. The refusal has to see the
  // scheme as a parser would. A null `url` or `title` is a wrong type and does not count as left
  // out.
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"label", "two words"}}, std::string(kInvalidWindowLabel)},
      {{{"label", "a.b"}}, std::string(kInvalidWindowLabel)},
      {{{"url", "data:text/html,<p>hi</p>"}}, std::string(kDataUrlRefused)},
      {{{"url", "DATA:text/plain,x"}}, std::string(kDataUrlRefused)},
      {{{"url", " \tdata:text/html,x"}}, std::string(kDataUrlRefused)},
      {{{"url", "javascript:alert(1)"}}, std::string(kJavascriptUrlRefused)},
      {{{"url", " JavaScript:alert(1)"}}, std::string(kJavascriptUrlRefused)},
      {{{"url", "java\tscr\nipt:alert(1)"}}, std::string(kJavascriptUrlRefused)},
      {{{"url", 7}}, "data did not match any variant of untagged enum WindowUrl"},
      {{{"url", nullptr}}, "data did not match any variant of untagged enum WindowUrl"},
      {{{"visible", "yes"}}, "invalid type: string \"yes\", expected a boolean"},
      {{{"width", "wide"}}, "invalid type: string \"wide\", expected f64"},
      {{{"title", nullptr}}, "invalid type: null, expected a string"},
      {Json::array(), "invalid type: sequence, expected struct WindowConfig"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(refusal(value), text) << value.dump();
  }
}

// When several things are wrong, the text a page sees depends on a fixed order: types and
// duplicates in the order the fields were sent, then the rules for URL and label.
TEST(WindowConfigDecoding, FieldsAreReadInTheOrderSentAndChecksComeAfterTypes) {
  // Written as JSON text because the order of the keys is the point; the first two cases hold the
  // same fields and expect different errors. In the third the bad max-width comes before the
  // second user agent and is told first, in the fourth the duplicate comes earlier and wins. The
  // last two swap `url` and `label` and get the same text, so the rules do not follow the order
  // sent.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {R"({"width":"wide","visible":"yes"})", "invalid type: string \"wide\", expected f64"},
      {R"({"visible":"yes","width":"wide"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"user-agent":"a","max-width":"x","userAgent":"b"})",
       "invalid type: string \"x\", expected f64"},
      {R"({"userAgent":"a","user-agent":"b","max-width":"x"})", "duplicate field `userAgent`"},
      {R"({"max-width":1,"maxWidth":2})", "duplicate field `maxWidth`"},
      {R"({"label":"a b","url":"data:,x","title":7})",
       "invalid type: integer `7`, expected a string"},
      {R"({"label":"a b","url":"data:,x"})", std::string(kDataUrlRefused)},
      {R"({"url":"data:,x","label":"a b"})", std::string(kDataUrlRefused)},
  };
  for (const auto& [text, refused] : cases) {
    EXPECT_EQ(refusal(Json::parse(text)), refused) << text;
  }
}

// Text that parses as a URL with a scheme is external and is kept in its normalized form; anything
// else is a path within the application and is kept exactly as sent.
TEST(WindowConfigDecoding, AbsoluteUrlsAreExternalAndTheRestApplicationPaths) {
  // The colon in "pages/a:b.html" follows a slash and so can't end a scheme, which leaves it a
  // path. Normalizing shows in the blank that becomes %20 and in "http:pay.example.org/x", which
  // gains its two slashes.
  const std::vector<std::tuple<std::string, host::WindowUrl::Kind, std::string>> cases = {
      {"https://pay.example.org/checkout", host::WindowUrl::Kind::External,
       "https://pay.example.org/checkout"},
      {"help.html", host::WindowUrl::Kind::App, "help.html"},
      {"reports/today.html?x=1", host::WindowUrl::Kind::App, "reports/today.html?x=1"},
      {"/index.html", host::WindowUrl::Kind::App, "/index.html"},
      {"pages/a:b.html", host::WindowUrl::Kind::App, "pages/a:b.html"},
      {"about:blank", host::WindowUrl::Kind::External, "about:blank"},
      {"mailto:desk@example.org?subject=rent due", host::WindowUrl::Kind::External,
       "mailto:desk@example.org?subject=rent%20due"},
      {"http:pay.example.org/x", host::WindowUrl::Kind::External, "http://pay.example.org/x"},
  };
  for (const auto& [text, kind, value] : cases) {
    const auto url = decode_window_url(text);
    ASSERT_TRUE(url) << text;
    EXPECT_EQ(url->kind, kind) << text;
    EXPECT_EQ(url->value, value) << text;
  }
}

// The module in a running shell: every answer is a reply script in the page that asked.
class WindowModuleShell : public ::testing::Test {
 protected:
  // The shell is a member and already runs when this body starts, so the module is added to a live
  // bridge, before a test sends its first message. The URL is the base against which application
  // paths of new windows are resolved.
  WindowModuleShell() {
    shell.bridge().add_module(
        std::make_unique<WindowModule>(*Url::parse("http://localhost:9990/")));
  }

  // Sends a Window module message from `label` and waits for the answer of either callback.
  void send(const std::string& label, const Json& message) {
    // Each message takes two ids, the even one to resolve and the odd one after it to reject,
    // starting with 102 and 103. resolved() and rejected() look at the latest pair only, so an
    // answer must be awaited before the next send.
    next_ += 2;
    shell.post_message(
        label,
        TestShell::message(next_, next_ + 1, {{"__hostModule", "Window"}, {"message", message}}));
  }
  // Compares with the whole script that the resolve callback would get. An answer through the
  // other callback does not match, so a wrong outcome ends as false when the wait runs out.
  bool resolved(const std::string& label, const Json& value) {
    return shell.native(label).wait_for(
        [s = reply_script(next_, value.dump())](const std::string& script) { return script == s; });
  }
  bool rejected(const std::string& label, const Json& value) {
    return shell.native(label).wait_for([s = reply_script(next_ + 1, value.dump())](
                                            const std::string& script) { return script == s; });
  }

  // A null label leaves the key out, while an empty string is sent as it is; the two are separate
  // cases for the module.
  static Json manage(const Json& label, const Json& cmd) {
    Json data = {{"cmd", cmd}};
    if (!label.is_null()) data["label"] = label;
    return {{"cmd", "manage"}, {"data", data}};
  }
  static Json create(const Json& options) {
    return {{"cmd", "createWebview"}, {"data", {{"options", options}}}};
  }

  // Two windows are open from the start, so the platform's list of created windows begins with two
  // entries in every test.
  TestShell shell{{"main", "splashscreen"}};

 private:
  std::uint64_t next_ = 100;
};

// The messages come from `splashscreen`, the second window, so that falling back to the calling
// window can't be confused with falling back to the first or to `main`.
TEST_F(WindowModuleShell, ALabelNamesAnyWindowAndNoLabelTheCallingOne) {
  shell.on_ui([&] {
    shell.native("main").state.title = "main title";
    shell.native("splashscreen").state.title = "splash title";
  });
  // No label and an empty one both mean the caller, and the caller's own label works like any
  // other.
  const std::vector<std::pair<Json, std::string>> cases = {{nullptr, "splash title"},
                                                           {"", "splash title"},
                                                           {"main", "main title"},
                                                           {"splashscreen", "splash title"}};
  for (const auto& [label, title] : cases) {
    send("splashscreen", manage(label, command("title")));
    EXPECT_TRUE(resolved("splashscreen", title)) << label;
  }
  // An unknown label is rejected and does not fall back to the calling window.
  send("splashscreen", manage("nope", command("title")));
  EXPECT_TRUE(rejected("splashscreen", "webview not found: invalid label or it was closed"));
  // The operation lands on `main`, but the answer goes to the page that asked.
  send("splashscreen", manage("main", command("setTitle", "renamed")));
  EXPECT_TRUE(resolved("splashscreen", nullptr));
  EXPECT_THAT(shell.platform().operations(), ::testing::Contains("main title renamed"));
}

// A page that sets another window's title twice in one turn expects the second to win.
TEST_F(WindowModuleShell, CommandsOfOnePageToAWindowRunInTheOrderSent) {
  // A single pair could come out right by chance, so many are sent to make a reordering likely to
  // show.
  constexpr int kPairs = 3000;
  // All 6000 messages are handed over in one task on the UI thread, which is how a page that sends
  // them without a pause would look to the host.
  shell.on_ui([&] {
    RecordingWindow& page = shell.native("splashscreen");
    std::uint64_t callback = 1'000'000;
    for (int pair = 0; pair < kPairs; ++pair) {
      for (const std::string which : {"first", "second"}) {
        const Json set = manage("main", command("setTitle", which + " " + std::to_string(pair)));
        page.callbacks().on_message(TestShell::message(
            callback, callback + 1, {{"__hostModule", "Window"}, {"message", set}}));
        // Every message has its own pair of callback ids, kept here because these messages bypass
        // send().
        callback += 2;
      }
    }
  });
  // Every command has answered.
  ASSERT_TRUE(shell.native("splashscreen").wait_for_count(2 * kPairs));

  // Maps each operation to its place in the record. Every title carries its pair number, so no two
  // of these entries overwrite each other.
  std::map<std::string, std::size_t> performed_at;
  const auto operations = shell.platform().operations();
  for (std::size_t at = 0; at < operations.size(); ++at) performed_at[operations[at]] = at;
  int reversed = 0;
  for (int pair = 0; pair < kPairs; ++pair) {
    const std::string number = std::to_string(pair);
    // Adds 1 for each pair whose second title was set before its first. Looking up with at()
    // throws if a title was never set, so a lost command fails the test as well.
    reversed += performed_at.at("main title second " + number) <
                performed_at.at("main title first " + number);
  }
  EXPECT_EQ(reversed, 0);
  // The outcome a page cares about: the last title sent, "second 2999", is the one that stays.
  EXPECT_EQ(shell.native("main").state.title, "second " + std::to_string(kPairs - 1));
}

// A name the module does not know is answered like a command that isn't allowed, whereas a known
// command with a field left out gets the decoding text.
TEST_F(WindowModuleShell, UnknownNamesAreCommandsThisBuildLeavesOut) {
  const Json refusal = not_allowed("window");
  // The unknown name sits at a different depth each time: the module command, the window command,
  // a cursor icon, an attention type and the unit of a size. All of them must lead to the same
  // refusal.
  const std::vector<Json> messages = {
      {{"cmd", "fly"}, {"data", Json::object()}},
      manage(nullptr, command("fly")),
      manage(nullptr, command("setCursorIcon", "pirate")),
      manage(nullptr, command("requestUserAttention", {{"type", "Loud"}})),
      manage(nullptr, command("setSize", size("Metric", 1, 1))),
  };
  for (const Json& message : messages) {
    send("main", message);
    EXPECT_TRUE(rejected("main", refusal)) << message.dump();
  }
  // Spells the text out once, since the loop above compares only with what not_allowed() itself
  // produces.
  EXPECT_EQ(refusal, "'window' not in the allowlist (" + std::string(kAllowlistDocs) + ")");
  // Both names are known from here on, so what is told is the field that was left out.
  send("main", {{"cmd", "manage"}});
  EXPECT_TRUE(rejected("main", "missing field `data`"));
  send("main", manage(nullptr, command("setSize")));
  EXPECT_TRUE(rejected("main", "missing field `payload`"));
}

// Follows three new windows from the request to what the other pages learn of them. Each creation
// is awaited before the next, which fixes the order of the labels expected below.
TEST_F(WindowModuleShell, CreatedWindowsResolveTheirPageAndAreAnnounced) {
  send("main", create({{"label", "help"}}));
  ASSERT_TRUE(resolved("main", nullptr));
  // Also sends a kebab-case key through the running module, to show that it reaches the created
  // window.
  send("main", create({{"label", "today"}, {"url", "reports/today.html"}, {"user-agent", "K/1"}}));
  ASSERT_TRUE(resolved("main", nullptr));
  send("main", create({{"label", "pay"}, {"url", "https://pay.example.org/checkout"}}));
  ASSERT_TRUE(resolved("main", nullptr));

  // Entries 0 and 1 are the windows the shell opened itself, so the new ones start at 2.
  const auto created = shell.platform().created();
  ASSERT_EQ(created.size(), 5u);
  // No URL was given, so this is the default "index.html", which resolves to the root of the
  // application.
  EXPECT_EQ(created[2].url, "http://localhost:9990/");
  // A path is resolved against the module's base URL, while the external address of `pay` is taken
  // as it is.
  EXPECT_EQ(created[3].url, "http://localhost:9990/reports/today.html");
  EXPECT_EQ(created[3].config.user_agent, "K/1");
  EXPECT_EQ(created[4].url, "https://pay.example.org/checkout");
  // Prepared like the configured windows, with every label known at that moment.
  ASSERT_EQ(created[4].scripts.size(), 3u);
  // The list already contains `pay` itself, so the label must be registered before the window's
  // scripts are put together.
  EXPECT_THAT(created[4].scripts[1],
              HasSubstr("[\"main\",\"splashscreen\",\"help\",\"today\",\"pay\"]"));
  EXPECT_THAT(created[4].scripts[1], HasSubstr("{ label: \"pay\" }"));

  // The exact script that announces the last window, built with the same emit function name that
  // the shell gave the bridge.
  const std::string arrival =
      delivery_script(std::string(TestShell::kEmitFunction), "host://window-created", std::nullopt,
                      {{"label", "pay"}});
  EXPECT_TRUE(
      shell.native("splashscreen").wait_for([&](const std::string& s) { return s == arrival; }));
  // The page that asked for the window is told of it like the others.
  EXPECT_TRUE(shell.native("main").wait_for([&](const std::string& s) { return s == arrival; }));
  // Apart from the event, a page that is already loaded is handed a script with the new list of
  // labels, as its start scripts have run and won't tell it.
  EXPECT_TRUE(shell.native("splashscreen").wait_for([](const std::string& s) {
    return s.find("[\"main\",\"splashscreen\",\"help\",\"today\",\"pay\"]") != s.npos &&
           s.find("__windows") != s.npos;
  }));
  // A document that starts from now on in a window open before knows it too.
  shell.on_ui([&] {
    const auto& scripts = shell.native("splashscreen").document_scripts();
    // An ASSERT inside a lambda leaves only the lambda. That is enough here to keep the index
    // below within range, but the test goes on after it.
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_THAT(scripts[1], HasSubstr("[\"main\",\"splashscreen\",\"help\",\"today\",\"pay\"]"));
    EXPECT_THAT(scripts[1], HasSubstr("{ label: \"splashscreen\" }"));
  });
  // The new window is not told of its own creation. The other two have received the event by now,
  // which gives the check something to stand on.
  for (const std::string& script : shell.native("pay").scripts()) {
    EXPECT_EQ(script.find("host://window-created"), std::string::npos) << script;
  }
}

// Creation is refused for a label already open, for one against the label rule and for a URL that
// isn't allowed, and in none of these cases may a window appear.
TEST_F(WindowModuleShell, ALabelInUseOrAgainstTheRuleIsRefused) {
  send("main", create({{"label", "main"}}));
  EXPECT_TRUE(rejected("main", "a window with label `main` already exists"));
  // The empty description takes the default label `main` and so clashes with the open window.
  send("main", create(Json::object()));
  EXPECT_TRUE(rejected("main", "a window with label `main` already exists"));
  // These labels are free, so the refusal comes from the rules for labels and URLs.
  send("main", create({{"label", "a b"}}));
  EXPECT_TRUE(rejected("main", std::string(kInvalidWindowLabel)));
  send("main", create({{"label", "x"}, {"url", "data:text/html,hi"}}));
  EXPECT_TRUE(rejected("main", std::string(kDataUrlRefused)));
  // A label in use is what is told first, whatever else is wrong with the description.
  send("main", create({{"label", "main"}, {"url", "data:text/html,hi"}}));
  EXPECT_TRUE(rejected("main", "a window with label `main` already exists"));
  // The label is left out here, so the clash is with the default one, and it is still told ahead
  // of the refused URL.
  send("main", create({{"url", "DATA:text/html,hi"}}));
  EXPECT_TRUE(rejected("main", "a window with label `main` already exists"));
  // Still the two windows the shell started with: a refusal comes before the platform is asked to
  // create anything.
  EXPECT_EQ(shell.platform().created().size(), 2u);
}

}  // namespace
}  // namespace tarvuno::bridge
