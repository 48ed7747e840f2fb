/*
 * Checks how package_kind tells ZIP, NSIS and MSI packages apart by their leading bytes alone,
 * with one table of accepted, too short and nearly right inputs, each passed through kind_of.
 */
#include "updater/package_kind.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

// Turns a refusal into an empty optional, after checking that it carries the one expected error,
// so the table needs a single column for both outcomes.
std::optional<PackageKind> kind_of(const std::string& bytes) {
  const auto kind =
      package_kind(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!kind) {
    EXPECT_TRUE(kind.error().is(UpdateErrorKind::InvalidUpdaterFormat));
    EXPECT_EQ(kind.error().message, "invalid updater binary format");
    return std::nullopt;
  }
  return *kind;
}

TEST(PackageKind, FirstBytesDecideInTableOrder) {
  // All eight bytes count: the first seven are refused, and so is the signature with its last byte
  // changed from E1 to E0.
  const std::string msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  const struct {
    std::string bytes;
    std::optional<PackageKind> kind;
  } cases[] = {
      {"PK\x03\x04", PackageKind::Zip},
      {std::string("PK\x05\x06", 4) + std::string(18, '\0'), PackageKind::Zip},
      {"PK\x07\x08rest", PackageKind::Zip},
      {"PK00PK\x03\x04", PackageKind::Zip},
      {"MZ", PackageKind::Nsis},
      {"MZ\x90\x00", PackageKind::Nsis},
      {msi, PackageKind::Msi},
      {msi + "more", PackageKind::Msi},
      // Too short for their signatures.
      {"PK\x03", std::nullopt},
      {"PK00PK\x03", std::nullopt},
      {"M", std::nullopt},
      {msi.substr(0, 7), std::nullopt},
      {"", std::nullopt},
      // Near misses.
      {"PK\x01\x02", std::nullopt},
      {"PK\x03\x05", std::nullopt},
      {"PK00PK\x05\x06", std::nullopt},
      {"mz", std::nullopt},
      {"ZM", std::nullopt},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE0", std::nullopt},
      {"{\"not\":\"a package\"}", std::nullopt},
  };
  // A mismatch prints the input with unprintable bytes escaped.
  for (const auto& c : cases) {
    EXPECT_EQ(kind_of(c.bytes), c.kind) << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace tarvuno::updater
