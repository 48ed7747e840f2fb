/*
 * Tells what an update package is by comparing its leading bytes with fixed signatures.
 * package_kind tries the ZIP forms first, then the NSIS and MSI ones. No signature is the start of
 * another kind's, so the order does not change the result.
 */
#include "updater/package_kind.hpp"

#include <algorithm>
#include <array>

#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& prefix) {
  // A package shorter than the prefix does not match: an empty one fails every test and ends in
  // InvalidUpdaterFormat.
  return bytes.size() >= N && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool is_zip(std::span<const std::uint8_t> bytes) {
  // Local file header, empty archive, and the two forms of the spanned-archive marker.
  return starts_with(bytes, std::array<std::uint8_t, 4>{0x50, 0x4B, 0x03, 0x04}) ||
         starts_with(bytes, std::array<std::uint8_t, 4>{0x50, 0x4B, 0x05, 0x06}) ||
         starts_with(bytes, std::array<std::uint8_t, 4>{0x50, 0x4B, 0x07, 0x08}) ||
         starts_with(bytes,
                     std::array<std::uint8_t, 8>{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04});
}

}  // namespace

Result<PackageKind> package_kind(std::span<const std::uint8_t> package) {
  if (is_zip(package)) return PackageKind::Zip;
  if (starts_with(package, std::array<std::uint8_t, 2>{0x4D, 0x5A})) return PackageKind::Nsis;
  if (starts_with(package,
                  std::array<std::uint8_t, 8>{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) {
    return PackageKind::Msi;
  }
  return std::unexpected(invalid_updater_format_error());
}

}  // namespace tarvuno::updater
