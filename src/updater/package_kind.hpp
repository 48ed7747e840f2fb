#pragma once

#include <cstdint>
#include <span>

#include "core/result.hpp"

namespace tarvuno::updater {

enum class PackageKind { Zip, Nsis, Msi };

// Tells an update package's kind from its first bytes; anything unknown is
// `InvalidUpdaterFormat`.
Result<PackageKind> package_kind(std::span<const std::uint8_t> package);

}  // namespace tarvuno::updater
