#pragma once

#include <filesystem>
#include <string>

namespace tarvuno::updater::testing {

struct ServerCertificate {
  std::filesystem::path certificate;  // PEM
  std::filesystem::path key;          // PEM, without password
};

// A certificate authority made for one test with the openssl tool, and server certificates.
// Names are subjectAltName values such as "IP:127.0.0.1" or "DNS:other.example".
class TestCertificates {
 public:
  explicit TestCertificates(std::filesystem::path dir);

  // The CA certificate, the only one a test client should trust.
  const std::filesystem::path& ca_file() const { return ca_certificate_; }

  ServerCertificate issue(const std::string& name, const std::string& alt_name) const;
  ServerCertificate self_signed(const std::string& name, const std::string& alt_name) const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path ca_certificate_;
  std::filesystem::path ca_key_;
};

}  // namespace tarvuno::updater::testing
