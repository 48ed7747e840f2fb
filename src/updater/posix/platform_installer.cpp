/*
 * Supplies an installer whose install ignores the package and returns an Io error, so an update
 * flow here can get as far as installation and then report why it stops.
 */
#include "updater/platform_installer.hpp"

#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

class UnsupportedInstaller final : public Installer {
 public:
  Result<void> install(std::span<const std::uint8_t>, bool) override {
    return std::unexpected(
        io_error("installing update packages is not supported on this platform yet"));
  }
};

}  // namespace

std::unique_ptr<Installer> make_platform_installer(const UpdaterSettings&,
                                                   std::vector<std::string>) {
  return std::make_unique<UnsupportedInstaller>();
}

}  // namespace tarvuno::updater
