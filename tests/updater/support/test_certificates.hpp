#pragma once

#include <filesystem>
#include <string>

namespace tarvuno::updater::testing {

struct ServerCertificate {
  std::filesystem::path certificate;  // PEM
  std::filesystem::path key;          // PEM, without password
};

// A certificate authority made with the openssl tool, and server certificates, each with files
// and a serial number of its own. Names are subjectAltName values such as "DNS:localhost".
class TestCertificates {
 public:
  explicit TestCertificates(std::filesystem::path dir);

  // The CA certificate, the only one a test client should trust.
  const std::filesystem::path& ca_file() const { return ca_certificate_; }

  ServerCertificate issue(const std::string& name, const std::string& alt_name);
  ServerCertificate self_signed(const std::string& name, const std::string& alt_name);

 private:
  std::string next_name(const std::string& name);

  int made_ = 0;
  std::filesystem::path dir_;
  std::filesystem::path ca_certificate_;
  std::filesystem::path ca_key_;
};

}  // namespace tarvuno::updater::testing
