// The updater's download and verification as separate commands for run.sh:
//   serve FILE              serve FILE from memory on a loopback port, at /package with its
//                           content-length and at /chunked without; prints the port
//   download URL            fetch URL like an update flow; prints seconds and peak RSS in KiB
//   verify FILE SIG PUB     verify FILE (already in memory) against the Base64 texts in SIG and
//                           PUB; prints seconds
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "updater/curl_http_client.hpp"
#include "updater/download.hpp"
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

int download(const char* url) {
  tarvuno::updater::UpdateDescription update;
  update.download_url = *tarvuno::Url::parse(url);
  std::uint64_t chunks = 0;
  const auto start = Clock::now();
  const auto body = tarvuno::updater::download_update(
      update, tarvuno::updater::curl_client_factory(),
      {.on_chunk = [&](std::size_t, std::optional<std::uint64_t>) { ++chunks; },
       .on_complete = {}});
  const double elapsed = seconds_since(start);
  if (!body) {
    std::cerr << body.error().message << "\n";
    return 1;
  }
  std::cout << elapsed << " " << peak_rss_kib() << " " << body->size() << " " << chunks << "\n";
  return 0;
}

int verify(const char* path, const char* signature_path, const char* public_key_path) {
  const std::string package = read_file(path);
  const std::string signature = read_file(signature_path);
  const std::string public_key = read_file(public_key_path);
  const auto start = Clock::now();
  const auto verified = tarvuno::updater::verify_signature(
      {reinterpret_cast<const std::uint8_t*>(package.data()), package.size()}, signature,
      public_key);
  const double elapsed = seconds_since(start);
  if (!verified) {
    std::cerr << verified.error().message << "\n";
    return 1;
  }
  std::cout << elapsed << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve" && argc == 3) return serve(argv[2]);
  if (mode == "download" && argc == 3) return download(argv[2]);
  if (mode == "verify" && argc == 5) return verify(argv[2], argv[3], argv[4]);
  std::cerr << "usage: bench_update_download serve FILE | download URL | verify FILE SIG PUB\n";
  return 2;
}
