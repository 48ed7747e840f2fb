#include "support/build_machine.hpp"
#include "support/loopback_server.hpp"
#include "support/win32/build_machine_service.hpp"

namespace tarvuno::updater::testing {
namespace {

// A TLS server of the build machine, on loopback, that passes what it decrypts to the server.
class BuildMachineEntrance final : public HttpsEntrance {
 public:
  BuildMachineEntrance(const std::filesystem::path& certificate, const std::filesystem::path& key,
                       int server_port)
      : port_(ask_build_machine("/tls-entrance", {{"certificate", build_machine_path(certificate)},
                                                  {"key", build_machine_path(key)},
                                                  {"port", server_port}})
                  .at("port")
                  .get<int>()) {}
  ~BuildMachineEntrance() override {
    // The entrance goes with the service in any case; closing it early is only tidier.
    try {
      ask_build_machine("/tls-entrance/close", {{"port", port_}});
    } catch (const std::exception&) {
    }
  }
  int port() const override { return port_; }

 private:
  int port_;
};

}  // namespace

std::unique_ptr<httplib::Server> make_https_server(const std::filesystem::path&,
                                                   const std::filesystem::path&) {
  return std::make_unique<httplib::Server>();
}

std::unique_ptr<HttpsEntrance> make_https_entrance(const std::filesystem::path& certificate,
                                                   const std::filesystem::path& key,
                                                   int server_port) {
  return std::make_unique<BuildMachineEntrance>(certificate, key, server_port);
}

}  // namespace tarvuno::updater::testing
