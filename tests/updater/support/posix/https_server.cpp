/*
 * On POSIX the HTTPS server speaks TLS itself, using the certificate and key files it is given, so
 * there is no separate entrance and that factory returns null.
 */
#include "support/loopback_server.hpp"

namespace tarvuno::updater::testing {

std::unique_ptr<httplib::Server> make_https_server(const std::filesystem::path& certificate,
                                                   const std::filesystem::path& key) {
  return std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
}

std::unique_ptr<HttpsEntrance> make_https_entrance(const std::filesystem::path&,
                                                   const std::filesystem::path&, int) {
  return nullptr;
}

}  // namespace tarvuno::updater::testing
