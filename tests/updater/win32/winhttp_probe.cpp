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
// After windows.h:
#include <wincrypt.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/win32/command_line.hpp"
#include "core/win32/wide.hpp"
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

// A root certificate of the user's store for as long as the probe runs. The store is closed after
// each change, which writes it where the chain engine of WinHTTP reads it from.
class TrustedRoot {
 public:
  explicit TrustedRoot(const std::string& path) {
    std::ifstream file(std::filesystem::path(win32::to_wide(path)), std::ios::binary);
    const std::vector<char> der{std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>()};
    certificate_ =
        CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                     static_cast<DWORD>(der.size()));
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (certificate_ == nullptr || store == nullptr ||
        !CertAddCertificateContextToStore(store, certificate_, CERT_STORE_ADD_REPLACE_EXISTING,
                                          nullptr)) {
      std::fprintf(stderr, "cannot trust %s (%lu)\n", path.c_str(), GetLastError());
    }
    if (store != nullptr) CertCloseStore(store, 0);
  }
  ~TrustedRoot() {
    if (certificate_ == nullptr) return;
    if (HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT")) {
      if (PCCERT_CONTEXT added = CertFindCertificateInStore(
              store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificate_, nullptr)) {
        CertDeleteCertificateFromStore(added);
      }
      CertCloseStore(store, 0);
    }
    CertFreeCertificateContext(certificate_);
  }

 private:
  PCCERT_CONTEXT certificate_ = nullptr;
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
  std::unique_ptr<TrustedRoot> trusted;
  std::vector<HttpHeader> headers;
  for (std::size_t i = 3; i + 1 < args.size(); i += 2) {
    if (args[i] == "--proxy") settings.proxy = args[i + 1];
    if (args[i] == "--trust") trusted = std::make_unique<TrustedRoot>(args[i + 1]);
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
