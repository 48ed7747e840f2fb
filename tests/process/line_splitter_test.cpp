/*
 * Feeds a splitter the reads of a stream in order and compares the lines it hands to a callback,
 * then those that finish gives up.
 */
#include "process/child_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvuno::process {
namespace {

struct SplitCase {
  const char* name;
  // Where the reads are cut matters: "a\rb\n" in one read is one line, while "a\r" and "b\n" in
  // two reads are two.
  std::vector<std::string> reads;
  std::vector<std::string> lines;
};

TEST(LineSplitter, CutsEachReadByTheLineFeedFirstRule) {
  const SplitCase cases[] = {
      {"crlf then lf", {"a\r\nb\n"}, {"a\r\n", "b\n"}},
      {"lf later in the read wins over an earlier cr", {"a\rb\n"}, {"a\rb\n"}},
      {"cr-only progress", {"10%\r20%\r"}, {"10%\r", "20%\r"}},
      {"cr ends a line when the lf comes in a later read", {"a\r", "b\n"}, {"a\r", "b\n"}},
      {"a line spanning reads", {"ab", "c\nd"}, {"abc\n", "d"}},
      {"cr after the last lf of a read", {"p\rq\nr\rs"}, {"p\rq\n", "r\r", "s"}},
      {"cr lines continue a held line", {"x", "y\rz\r"}, {"xy\r", "z\r"}},
      {"unterminated end", {"tail"}, {"tail"}},
      {"nothing", {}, {}},
      {"empty lines", {"\n\n", "\r"}, {"\n", "\n", "\r"}},
  };
  for (const SplitCase& test : cases) {
    SCOPED_TRACE(test.name);
    LineSplitter splitter;
    std::vector<std::string> lines;
    const auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    for (const std::string& read : test.reads) splitter.feed(read, collect);
    // Text without a terminator is held until here: after "ab" and "c\nd" the line "abc\n" is out
    // already, and "d" comes now.
    splitter.finish(collect);
    EXPECT_EQ(lines, test.lines);
  }
}

}  // namespace
}  // namespace tarvuno::process
