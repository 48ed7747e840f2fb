/*
 * Checks how a JSON entry from a page's console becomes a log level and one line of text, and
 * which input gives no entry at all.
 */
#include "host/page_console.hpp"

#include <gtest/gtest.h>

namespace tarvuno::host {
namespace {

TEST(PageConsole, EachKindIsOneLineWithTheWindowAndWhereItCameFrom) {
  struct Case {
    std::string_view json;
    log::Level level;
    std::string line;
  };
  // The source is added in parentheses only if there is one: missing, null and empty all leave it
  // out. Debug output is logged at Info like log and info, and unknown members such as "more" are
  // ignored.
  const Case cases[] = {
      {R"({"kind":"log","text":"ready 3","source":"http://127.0.0.1:5173/app.js:4:11"})",
       log::Level::Info, "page main: console.log: ready 3 (http://127.0.0.1:5173/app.js:4:11)"},
      {R"({"kind":"info","text":"i","source":""})", log::Level::Info, "page main: console.info: i"},
      {R"({"kind":"debug","text":"d"})", log::Level::Info, "page main: console.debug: d"},
      {R"({"kind":"warn","text":"w","source":"a.js:1:2"})", log::Level::Warning,
       "page main: console.warn: w (a.js:1:2)"},
      {R"({"kind":"error","text":"e","source":null})", log::Level::Error,
       "page main: console.error: e"},
      {R"({"kind":"uncaught","text":"TypeError: x is undefined","source":"b.js:9:3"})",
       log::Level::Error, "page main: uncaught error: TypeError: x is undefined (b.js:9:3)"},
      {R"({"kind":"rejection","text":"Error: nope","source":"c.js:2:8","more":1})",
       log::Level::Error, "page main: unhandled rejection: Error: nope (c.js:2:8)"},
  };
  for (const Case& c : cases) {
    // Names the JSON in any failure below, as all cases share these checks.
    SCOPED_TRACE(std::string(c.json));
    const auto entry = read_page_console_entry("main", c.json);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->level, c.level);
    EXPECT_EQ(entry->line, c.line);
  }
}

TEST(PageConsole, WhatIsNoEntryIsNothing) {
  // Kind and text are both required, and text must be a string. A source may be absent, but one of
  // the wrong type, such as 7, rejects the whole entry, as does an unknown kind.
  for (std::string_view json : {
           R"()",
           R"(not json)",
           R"("log")",
           R"([])",
           R"({"kind":"log"})",
           R"({"text":"t"})",
           R"({"kind":"trace","text":"t"})",
           R"({"kind":"log","text":5})",
           R"({"kind":"log","text":"t","source":7})",
       }) {
    EXPECT_FALSE(read_page_console_entry("main", json)) << json;
  }
}

}  // namespace
}  // namespace tarvuno::host
