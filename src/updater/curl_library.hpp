// Seam: the HTTP library's entry points as the client calls them; posix/ loads them.
#pragma once

#include <curl/curl.h>

#include <string>

#include "core/result.hpp"

namespace tarvuno::updater {

// The libcurl functions the client uses, from a library loaded when the first client is made, so
// a shell that never checks for an update never loads libcurl and what it needs (TLS, its
// protocols' libraries).
struct CurlLibrary {
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  void (*easy_reset)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// The library `name` (a file name the system's loader finds, or a path), loaded and initialised
// once and kept for the life of the process. A library that cannot be loaded, lacks one of the
// functions or fails its initialisation is a HostApi error, and is tried again on the next call.
Result<const CurlLibrary*> load_curl(const std::string& name);

}  // namespace tarvuno::updater
