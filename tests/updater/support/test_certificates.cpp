#include "support/test_certificates.hpp"

#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "support/minisign_tool.hpp"

namespace tarvuno::updater::testing {
namespace {

void openssl(const std::string& arguments) {
  const std::string command =
      std::string(OPENSSL_EXECUTABLE) + " " + arguments + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl failed: " + command);
}

std::string quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// A configuration of our own, so nothing depends on the system's openssl.cnf.
std::filesystem::path write_config(const std::filesystem::path& dir, const std::string& name,
                                   const std::string& extensions) {
  const auto path = dir / (name + ".cnf");
  write_file(path, "[req]\nprompt = no\ndistinguished_name = dn\n[dn]\nCN = " + name + "\n[ext]\n" +
                       extensions);
  return path;
}

std::string leaf_extensions(const std::string& alt_name) {
  return "basicConstraints = critical,CA:FALSE\n"
         "keyUsage = critical,digitalSignature\n"
         "extendedKeyUsage = serverAuth\n"
         "subjectAltName = " +
         alt_name + "\n";
}

const char* kNewKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";

}  // namespace

TestCertificates::TestCertificates(std::filesystem::path dir)
    : dir_(std::move(dir)), ca_certificate_(dir_ / "ca.pem"), ca_key_(dir_ / "ca.key") {
  const auto config = write_config(dir_, "Tarvuno Test CA",
                                   "basicConstraints = critical,CA:TRUE\n"
                                   "keyUsage = critical,keyCertSign,cRLSign\n"
                                   "subjectKeyIdentifier = hash\n");
  openssl("req -x509 " + std::string(kNewKey) + " -days 2 -config " + quoted(config) +
          " -extensions ext -keyout " + quoted(ca_key_) + " -out " + quoted(ca_certificate_));
}

ServerCertificate TestCertificates::issue(const std::string& name,
                                          const std::string& alt_name) const {
  const ServerCertificate issued{dir_ / (name + ".pem"), dir_ / (name + ".key")};
  const auto config = write_config(dir_, name, leaf_extensions(alt_name));
  const auto request = dir_ / (name + ".csr");
  openssl("req -new " + std::string(kNewKey) + " -config " + quoted(config) + " -keyout " +
          quoted(issued.key) + " -out " + quoted(request));
  openssl("x509 -req -days 2 -set_serial " + std::to_string(std::hash<std::string>{}(name) >> 2) +
          " -in " + quoted(request) + " -CA " + quoted(ca_certificate_) + " -CAkey " +
          quoted(ca_key_) + " -extfile " + quoted(config) + " -extensions ext -out " +
          quoted(issued.certificate));
  return issued;
}

ServerCertificate TestCertificates::self_signed(const std::string& name,
                                                const std::string& alt_name) const {
  const ServerCertificate made{dir_ / (name + ".pem"), dir_ / (name + ".key")};
  const auto config = write_config(dir_, name, leaf_extensions(alt_name));
  openssl("req -x509 " + std::string(kNewKey) + " -days 2 -config " + quoted(config) +
          " -extensions ext -keyout " + quoted(made.key) + " -out " + quoted(made.certificate));
  return made;
}

}  // namespace tarvuno::updater::testing
