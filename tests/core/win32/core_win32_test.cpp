/*
 * Checks the Windows side of the core: error texts, conversion between UTF-8 and UTF-16, the path
 * of the running executable, and random bytes. Most cases call the real system. The exception is
 * the splitting of huge random requests, where two fake sources record what they are asked for and
 * fail on demand. The executable path is checked from outside, by running a copied probe program
 * that prints its own path.
 */
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/executable_path.hpp"
#include "core/os_error.hpp"
#include "core/random_bytes.hpp"
#include "core/win32/random_fill.hpp"
#include "core/win32/wide.hpp"
#include "support/win32/child_process.hpp"

namespace tarvuno {
namespace {

namespace fs = std::filesystem;

TEST(OsError, SystemTextOnOneLineWithTheCode) {
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS}) {
    const std::string text = os_error_text(static_cast<int>(code));
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    ASSERT_TRUE(text.ends_with(suffix)) << text;
    // The system's messages usually end in a line break, so what is left after cutting the suffix
    // must have neither that nor a trailing space.
    const std::string message = text.substr(0, text.size() - suffix.size());
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(message.back(), ' ') << text;
    EXPECT_FALSE(message.starts_with("Unknown error")) << text;
  }
}

TEST(OsError, CodeWithoutTextAndTheLastError) {
  // 0x3FFFFF01 is 1073741569 in decimal, the form in which the code is printed.
  EXPECT_EQ(os_error_text(0x3FFFFF01), "Unknown error (os error 1073741569)");
  // The last error belongs to the thread and almost any system call may replace it, so it is read
  // right after being set.
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(last_os_error().message, os_error_text(ERROR_ACCESS_DENIED));
}

TEST(Wide, RoundTripAndMalformedInput) {
  // The second character takes four bytes in UTF-8 and a surrogate pair in UTF-16, so the round
  // trip covers pairs too.
  const std::string text = "Tarvuno \xE2\x80\x94 \xF0\x9F\x93\x84 ok";  // an em dash and U+1F4C4
  EXPECT_EQ(win32::from_wide(win32::to_wide(text)), text);
  // The literal is split because a hex escape takes every hex digit that follows, and "b" is one.
  // The byte FF cannot occur in UTF-8 and becomes U+FFFD.
  EXPECT_EQ(win32::to_wide("a\xFF"
                           "b"),
            L"a\uFFFDb");
  // Half of a surrogate pair has no UTF-8 form: from_wide replaces it with U+FFFD, while
  // from_wide_strict returns nothing.
  const std::wstring lone_surrogate = {L'a', static_cast<wchar_t>(0xD800), L'b'};
  EXPECT_EQ(win32::from_wide(lone_surrogate),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(win32::from_wide_strict(lone_surrogate), std::nullopt);
  EXPECT_EQ(win32::from_wide_strict(L"x"), "x");
}

TEST(ExecutablePath, FoundFromADirectoryWithNonAsciiName) {
  // The check mark does not exist in code page 1252, so a path converted through that page would
  // not come back whole.
  const fs::path directory = fs::temp_directory_path() / u8"tarvuno probe \u00FC\u2713";
  fs::create_directories(directory);
  const fs::path copy = directory / u8"probe \u00E9.exe";
  // A copy left by an interrupted run is overwritten instead of failing the test.
  fs::copy_file(EXECUTABLE_PROBE_PATH, copy, fs::copy_options::overwrite_existing);

  test_host::ChildProcess probe(win32::from_wide(copy.wstring()), {});
  EXPECT_EQ(probe.next_line(), win32::from_wide(copy.wstring()));
  EXPECT_EQ(probe.wait(), 0u);
  EXPECT_EQ(executable_suffix, ".exe");
  // Comes after the wait, since Windows does not delete the file of a running program.
  fs::remove_all(directory);
}

// What the fake sources were asked for: the offset into the buffer and the size of each piece.
struct Request {
  std::uintptr_t offset;
  std::uint32_t size;
  bool operator==(const Request&) const = default;
};
// The fakes are plain functions, so what they record and how they fail is kept in these globals,
// and each case sets them anew.
std::uintptr_t fake_base = 0;
std::vector<Request> primary_requests, fallback_requests;
int primary_failures_from = -1;  // the first piece the primary source fails, -1: none
bool fallback_fails = false;

bool fake_primary(std::uint8_t* data, std::uint32_t size) {
  primary_requests.push_back({reinterpret_cast<std::uintptr_t>(data) - fake_base, size});
  // The piece has already been recorded, so the size counts it. With 1, the first piece passes (1
  // <= 1) and the second fails (2 <= 1); with 0 every piece fails.
  return primary_failures_from < 0 ||
         static_cast<int>(primary_requests.size()) <= primary_failures_from;
}

bool fake_fallback(std::uint8_t* data, std::uint32_t size) {
  fallback_requests.push_back({reinterpret_cast<std::uintptr_t>(data) - fake_base, size});
  return !fallback_fails;
}

TEST(RandomFill, PiecesOfAtMostFourGibibytesAndTheFallbackForAFailedPiece) {
  // Address space only: the fakes never touch the bytes.
  constexpr std::size_t kSize = (std::size_t{5} << 30) + 7;
  void* reserved = VirtualAlloc(nullptr, kSize, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(reserved, nullptr);
  fake_base = reinterpret_cast<std::uintptr_t>(reserved);
  const std::span<std::uint8_t> buffer(static_cast<std::uint8_t*>(reserved), kSize);
  const Request first{0, 0xFFFFFFFF};
  // The buffer has 5368709127 bytes. After a first piece of 4294967295, the largest 32-bit size,
  // 1073741832 remain.
  const Request second{0xFFFFFFFF, static_cast<std::uint32_t>(kSize - 0xFFFFFFFF)};

  struct Case {
    int primary_failures_from;
    bool fallback_fails;
    std::vector<Request> primary, fallback;
    bool succeeds;
  };
  // The fallback is asked only for the pieces the primary source failed, with the same offset and
  // size. If it fails as well, the whole fill fails.
  const std::vector<Case> cases = {
      {-1, false, {first, second}, {}, true},
      {1, false, {first, second}, {second}, true},
      {0, false, {first, second}, {first, second}, true},
      {1, true, {first, second}, {second}, false},
  };
  for (const Case& c : cases) {
    primary_requests.clear();
    fallback_requests.clear();
    primary_failures_from = c.primary_failures_from;
    fallback_fails = c.fallback_fails;
    const auto filled = win32::fill_random(buffer, fake_primary, fake_fallback);
    EXPECT_EQ(filled.has_value(), c.succeeds);
    EXPECT_EQ(primary_requests, c.primary);
    EXPECT_EQ(fallback_requests, c.fallback);
    if (!c.succeeds) {
      EXPECT_EQ(filled.error().message,
                "the system's random source failed (BCryptGenRandom and RtlGenRandom)");
    }
  }
  // MEM_RELEASE requires a size of 0 and frees the entire reservation.
  VirtualFree(reserved, 0, MEM_RELEASE);
}

TEST(RandomBytes, SystemSourceFillsEveryByte) {
  // 64 zero bytes from a working source: about one chance in 2^512.
  std::vector<std::uint8_t> first(64, 0), second(64, 0);
  ASSERT_TRUE(random_bytes(first));
  ASSERT_TRUE(random_bytes(second));
  EXPECT_NE(first, std::vector<std::uint8_t>(64, 0));
  EXPECT_NE(first, second);
  // An empty buffer is a success, not an error.
  EXPECT_TRUE(random_bytes({}));
}

}  // namespace
}  // namespace tarvuno
