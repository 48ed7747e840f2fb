// Drives the updater's HTTP through WinHTTP the way the shell does, and reports on standard
// output what it saw:
//   winhttp_probe get URL [options]       one GET, redirects followed: "status N", each
//                                         "header NAME: VALUE", then "body LENGTH HASH"
//   winhttp_probe download URL [options]  an update package: each "chunk LENGTH TOTAL|null", then
//                                         "downloaded LENGTH HASH"
// A failure prints "error MESSAGE". HASH is the body's 64-bit FNV-1a in hex. Options:
//   --proxy HOST:PORT   every request through that proxy
//   --trust FILE        a DER certificate trusted as a root for this run only
//   --header "N: V"     a request header of `get`, in the order given
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/win32/command_line.hpp"
#include "core/win32/wide.hpp"
#include "support/win32/trusted_root.hpp"
#include "updater/download.hpp"
#include "updater/http_client.hpp"
#include "updater/win32/winhttp_client.hpp"

namespace {

using namespace tarvuno;
using namespace tarvuno::updater;

struct Fnv {
  std::uint64_t value = 0xcbf29ce484222325ull;
  void add(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) value = (value ^ byte) * 0x100000001b3ull;
  }
};

void print_error(const Error& error) {
  std::printf("error %s\n", error.message.c_str());
}

int get(const std::string& url, std::vector<HttpHeader> headers, const HttpClientFactory& factory) {
  auto client = factory();
  if (!client) return print_error(client.error()), 0;
  Fnv hash;
  std::uint64_t length = 0;
  const HttpHandlers handlers{
      .on_head = [](const HttpResponseHead&) -> Result<bool> { return true; },
      .on_chunk = [&](std::span<const std::uint8_t> chunk) -> Result<void> {
        hash.add(chunk);
        length += chunk.size();
        return {};
      },
  };
  auto head =
      http_get(**client, HttpRequest{.url = url, .headers = std::move(headers)}, 5, handlers);
  if (!head) return print_error(head.error()), 0;
  std::printf("status %d\n", head->status);
  for (const HttpHeader& header : head->headers) {
    std::printf("header %s: %s\n", header.name.c_str(), header.value.c_str());
  }
  std::printf("body %llu %016llx\n", static_cast<unsigned long long>(length),
              static_cast<unsigned long long>(hash.value));
  return 0;
}

int download(const std::string& url, const HttpClientFactory& factory) {
  UpdateDescription update;
  auto parsed = Url::parse(url);
  if (!parsed) return print_error(parsed.error()), 0;
  update.download_url = *parsed;
  const DownloadCallbacks callbacks{
      .on_chunk =
          [](std::size_t length, std::optional<std::uint64_t> total) {
            if (total) {
              std::printf("chunk %zu %llu\n", length, static_cast<unsigned long long>(*total));
            } else {
              std::printf("chunk %zu null\n", length);
            }
          },
      .on_complete = {},
  };
  auto body = download_update(update, factory, callbacks);
  if (!body) return print_error(body.error()), 0;
  Fnv hash;
  hash.add(body->bytes());
  std::printf("downloaded %zu %016llx\n", body->size(),
              static_cast<unsigned long long>(hash.value));
  return 0;
}

}  // namespace

int main() {
  const std::vector<std::string> args = *win32::command_line_arguments();
  if (args.size() < 3) {
    std::fputs("usage: winhttp_probe get|download URL [--proxy HOST:PORT] [--trust FILE]\n",
               stderr);
    return 2;
  }
  WinHttpClientSettings settings;
  std::unique_ptr<testing::TrustedRoot> trusted;
  std::vector<HttpHeader> headers;
  for (std::size_t i = 3; i + 1 < args.size(); i += 2) {
    if (args[i] == "--proxy") settings.proxy = args[i + 1];
    if (args[i] == "--trust") {
      std::ifstream file(std::filesystem::path(win32::to_wide(args[i + 1])), std::ios::binary);
      const std::string der{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
      trusted = std::make_unique<testing::TrustedRoot>(der);
      if (!trusted->trusted()) {
        std::fprintf(stderr, "cannot trust %s (%lu)\n", args[i + 1].c_str(), GetLastError());
      }
    }
    if (args[i] == "--header") {
      const auto colon = args[i + 1].find(": ");
      headers.push_back({args[i + 1].substr(0, colon), args[i + 1].substr(colon + 2)});
    }
  }
  const HttpClientFactory factory =
      settings.proxy.empty() ? platform_client_factory() : winhttp_client_factory(settings);
  const int code =
      args[1] == "get" ? get(args[2], std::move(headers), factory) : download(args[2], factory);
  std::fflush(stdout);
  return code;
}
