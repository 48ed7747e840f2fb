/*
 * Loads libcurl at run time and hands out a table of its functions, so the program carries no
 * link-time dependency on it. load_curl looks a library name up in a process-wide map and calls
 * open only on the first request; open resolves the symbols into a CurlLibrary and runs curl's
 * global initialization before the table is given to anyone. Load failures become HostApi update
 * errors.
 */
#include "updater/curl_library.hpp"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

std::unexpected<Error> not_loaded(const std::string& name, const std::string& why) {
  return std::unexpected(host_api_error("failed to load the HTTP client (" + name + "): " + why));
}

// dlerror reports the latest loader failure and clears it, so this must run right after the failed
// dlopen or dlsym.
std::string loader_error() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

template <class Function>
bool find(void* library, const char* symbol, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, symbol));
  return function != nullptr;
}

Result<std::unique_ptr<CurlLibrary>> open(const std::string& name) {
  // Never closed: libcurl and its TLS library keep state that outlives any one client.
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return not_loaded(name, loader_error());
  auto curl = std::make_unique<CurlLibrary>();
  CURLcode (*global_init)(long) = nullptr;
  // The && chain stops at the first missing symbol, so the loader's message below describes that
  // symbol and not a later lookup.
  const bool complete = find(library, "curl_global_init", global_init) &&
                        find(library, "curl_easy_init", curl->easy_init) &&
                        find(library, "curl_easy_cleanup", curl->easy_cleanup) &&
                        find(library, "curl_easy_reset", curl->easy_reset) &&
                        find(library, "curl_easy_setopt", curl->easy_setopt) &&
                        find(library, "curl_easy_perform", curl->easy_perform) &&
                        find(library, "curl_easy_getinfo", curl->easy_getinfo) &&
                        find(library, "curl_easy_strerror", curl->easy_strerror) &&
                        find(library, "curl_slist_append", curl->slist_append) &&
                        find(library, "curl_slist_free_all", curl->slist_free_all);
  if (!complete) return not_loaded(name, loader_error());
  if (const CURLcode code = global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return not_loaded(name, curl->easy_strerror(code));
  }
  return curl;
}

}  // namespace

Result<const CurlLibrary*> load_curl(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<CurlLibrary>> loaded;
  // Held across open as well, so two threads asking for the same name cannot both load and
  // initialize it.
  std::lock_guard lock(mutex);
  auto found = loaded.find(name);
  if (found == loaded.end()) {
    // A failure returns before the insertion, so nothing is cached and the next call tries again.
    auto curl = TRY(open(name));
    found = loaded.emplace(name, std::move(curl)).first;
  }
  return found->second.get();
}

}  // namespace tarvuno::updater
