/*
 * Makes a throwaway certificate authority and server certificates by running openssl with
 * configuration files written for each certificate. The constructor creates the CA key and
 * certificate first, since issue signs with them; self_signed leaves them unused. Both draw on one
 * counter for their file names. Paths given to openssl go through build_machine_path, while this
 * process uses them unchanged.
 */
#include "support/test_certificates.hpp"

#include "support/build_machine.hpp"
#include "support/minisign_tool.hpp"

namespace tarvuno::updater::testing {
namespace {

void openssl(std::vector<std::string> arguments) {
  run_tool_or_throw("openssl", arguments);
}

// A configuration of our own, so nothing depends on the system's openssl.cnf.
std::filesystem::path write_config(const std::filesystem::path& dir, const std::string& name,
                                   const std::string& extensions) {
  // The name serves both as file name and as common name: "good-1" gives good-1.cnf with CN =
  // good-1.
  const auto path = dir / (name + ".cnf");
  write_file(path, "[req]\nprompt = no\ndistinguished_name = dn\n[dn]\nCN = " + name + "\n[ext]\n" +
                       extensions);
  return path;
}

// Issued and self-signed certificates share these extensions, so what sets them apart is who
// signed them. The host is matched against alt_name, not against the common name.
std::string leaf_extensions(const std::string& alt_name) {
  return "basicConstraints = critical,CA:FALSE\n"
         "keyUsage = critical,digitalSignature\n"
         "extendedKeyUsage = serverAuth\n"
         "subjectAltName = " +
         alt_name + "\n";
}

// Makes openssl req create a new P-256 key along with its output. With -nodes the key file is not
// encrypted, so no password is asked for.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// dir_ is declared before the two paths, so it is already initialized when they are built from it;
// the parameter has been moved from by then.
TestCertificates::TestCertificates(std::filesystem::path dir)
    : dir_(std::move(dir)), ca_certificate_(dir_ / "ca.pem"), ca_key_(dir_ / "ca.key") {
  const auto config = write_config(dir_, "Tarvuno Test CA",
                                   "basicConstraints = critical,CA:TRUE\n"
                                   "keyUsage = critical,keyCertSign,cRLSign\n"
                                   "subjectKeyIdentifier = hash\n");
  // With -x509, req writes a self-signed certificate directly instead of a signing request. It is
  // valid for two days.
  openssl(
      joined(joined({"req", "-x509"}, kNewKey),
             {"-days", "2", "-config", build_machine_path(config), "-extensions", "ext", "-keyout",
              build_machine_path(ca_key_), "-out", build_machine_path(ca_certificate_)}));
}

// The counter is raised before use and shared by all subjects: "good" and then "self" become
// "good-1" and "self-2".
std::string TestCertificates::next_name(const std::string& name) {
  return name + "-" + std::to_string(++made_);
}

ServerCertificate TestCertificates::issue(const std::string& subject, const std::string& alt_name) {
  const std::string name = next_name(subject);
  const ServerCertificate issued{dir_ / (name + ".pem"), dir_ / (name + ".key")};
  const auto config = write_config(dir_, name, leaf_extensions(alt_name));
  const auto request = dir_ / (name + ".csr");
  openssl(joined(joined({"req", "-new"}, kNewKey),
                 {"-config", build_machine_path(config), "-keyout", build_machine_path(issued.key),
                  "-out", build_machine_path(request)}));
  // next_name has already raised made_, so the serial number equals the number in the file name:
  // "good-1" has serial 1. The extensions are passed again from the configuration, because the
  // signing step does not take them from the request by default.
  openssl({"x509", "-req", "-days", "2", "-set_serial", std::to_string(made_), "-in",
           build_machine_path(request), "-CA", build_machine_path(ca_certificate_), "-CAkey",
           build_machine_path(ca_key_), "-extfile", build_machine_path(config), "-extensions",
           "ext", "-out", build_machine_path(issued.certificate)});
  return issued;
}

// Takes the same subject and alternative name as issue but signs with the certificate's own new
// key, so a client that trusts only the CA finds no path to it.
ServerCertificate TestCertificates::self_signed(const std::string& subject,
                                                const std::string& alt_name) {
  const std::string name = next_name(subject);
  const ServerCertificate made{dir_ / (name + ".pem"), dir_ / (name + ".key")};
  const auto config = write_config(dir_, name, leaf_extensions(alt_name));
  openssl(
      joined(joined({"req", "-x509"}, kNewKey),
             {"-days", "2", "-config", build_machine_path(config), "-extensions", "ext", "-keyout",
              build_machine_path(made.key), "-out", build_machine_path(made.certificate)}));
  return made;
}

}  // namespace tarvuno::updater::testing
