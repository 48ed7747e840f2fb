// The updater's download and verification as separate commands for run.sh:
//   serve FILE              serve FILE from memory on a loopback port, at /package with its
//                           content-length and at /chunked without; prints the port
//   download URL SIG PUB    fetch URL and verify it against the Base64 texts in the files SIG and
//                           PUB as an update flow does; prints seconds, peak RSS in KiB, the
//                           package's size and its chunk count
//   transfer URL            fetch URL into memory as an update flow does, hashing and verifying
//                           nothing; prints the same
//   verify FILE SIG PUB     verify FILE (already in memory) as the shell does after a download
//                           that did not hash it on the way, and with libsodium's own hash and
//                           verification; prints both in seconds
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <sodium.h>

#include "updater/base64.hpp"
#include "updater/curl_http_client.hpp"
#include "updater/download.hpp"
#include "updater/minisign.hpp"
#include "updater/verify_signature.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

int serve(const char* path) {
  const std::string package = read_file(path);
  httplib::Server server;
  server.Get("/package", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        package.size(), "application/octet-stream",
        [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(package.data() + offset, std::min<std::size_t>(length, 1 << 20));
        });
  });
  server.Get("/chunked", [&](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider(
        "application/octet-stream", [&](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= package.size()) {
            sink.done();
            return true;
          }
          return sink.write(package.data() + offset,
                            std::min<std::size_t>(package.size() - offset, 1 << 20));
        });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::cout << port << std::endl;
  server.listen_after_bind();
  return 0;
}

int download(const char* url, const char* signature_path, const char* public_key_path) {
  using namespace tarvuno::updater;
  UpdateDescription update;
  update.download_url = *tarvuno::Url::parse(url);
  std::uint64_t chunks = 0;
  const auto start = Clock::now();
  const SignatureCheck check =
      SignatureCheck::prepare(read_file(signature_path), read_file(public_key_path));
  std::optional<PackageDigest> digest;
  if (check.wants_digest()) digest.emplace();
  const auto body = download_update(
      update, curl_client_factory(),
      {.on_chunk = [&](std::size_t, std::optional<std::uint64_t>) { ++chunks; }, .on_complete = {}},
      kMaxPackageBytes, digest ? &*digest : nullptr);
  if (!body) {
    std::cerr << body.error().message << "\n";
    return 1;
  }
  const auto hash = digest ? std::optional(digest->finish(body->bytes())) : std::nullopt;
  if (const auto verified = check.verify(body->bytes(), hash); !verified) {
    std::cerr << verified.error().message << "\n";
    return 1;
  }
  const double elapsed = seconds_since(start);
  std::cout << elapsed << " " << peak_rss_kib() << " " << body->size() << " " << chunks << "\n";
  return 0;
}

int transfer(const char* url) {
  using namespace tarvuno::updater;
  UpdateDescription update;
  update.download_url = *tarvuno::Url::parse(url);
  std::uint64_t chunks = 0;
  const auto start = Clock::now();
  const auto body = download_update(
      update, curl_client_factory(),
      {.on_chunk = [&](std::size_t, std::optional<std::uint64_t>) { ++chunks; }, .on_complete = {}},
      kMaxPackageBytes, nullptr);
  if (!body) {
    std::cerr << body.error().message << "\n";
    return 1;
  }
  const double elapsed = seconds_since(start);
  std::cout << elapsed << " " << peak_rss_kib() << " " << body->size() << " " << chunks << "\n";
  return 0;
}

// What verifying takes at the least: libsodium hashing the bytes and checking both signatures.
bool sodium_verify(std::span<const std::uint8_t> package, const std::string& signature_text,
                   const std::string& public_key_text) {
  using namespace tarvuno::updater;
  const auto key_file = base64_decode(public_key_text);
  const auto signature_file = base64_decode(signature_text);
  const auto key = MinisignPublicKey::decode(std::string(key_file->begin(), key_file->end()));
  const auto signature =
      MinisignSignature::decode(std::string(signature_file->begin(), signature_file->end()));
  std::array<std::uint8_t, 64> hash;
  crypto_generichash(hash.data(), hash.size(), package.data(), package.size(), nullptr, 0);
  std::vector<std::uint8_t> global(signature->signature.begin(), signature->signature.end());
  global.insert(global.end(), signature->trusted_comment.begin(), signature->trusted_comment.end());
  return crypto_sign_verify_detached(signature->signature.data(), hash.data(), hash.size(),
                                     key->key.data()) == 0 &&
         crypto_sign_verify_detached(signature->global_signature.data(), global.data(),
                                     global.size(), key->key.data()) == 0;
}

int verify(const char* path, const char* signature_path, const char* public_key_path) {
  const std::string file = read_file(path);
  const std::span package(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  const std::string signature = read_file(signature_path);
  const std::string public_key = read_file(public_key_path);
  if (sodium_init() < 0) return 1;
  auto start = Clock::now();
  const auto verified = tarvuno::updater::verify_signature(package, signature, public_key);
  const double ours = seconds_since(start);
  start = Clock::now();
  const bool floor_verified = sodium_verify(package, signature, public_key);
  const double floor = seconds_since(start);
  if (!verified || !floor_verified) {
    std::cerr << "the package did not verify\n";
    return 1;
  }
  std::cout << ours << " " << floor << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve" && argc == 3) return serve(argv[2]);
  if (mode == "download" && argc == 5) return download(argv[2], argv[3], argv[4]);
  if (mode == "transfer" && argc == 3) return transfer(argv[2]);
  if (mode == "verify" && argc == 5) return verify(argv[2], argv[3], argv[4]);
  std::cerr << "usage: bench_update_download serve FILE | download URL SIG PUB |"
               " transfer URL | verify FILE SIG PUB\n";
  return 2;
}
