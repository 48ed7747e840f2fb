#pragma once

#include <windows.h>
// After windows.h:
#include <wincrypt.h>

#include <string_view>

namespace tarvuno::updater::testing {

// A certificate (DER) as a root of the user's store for as long as the object lives. The store
// is closed after each change, which writes it where the chain engine of WinHTTP reads it from.
class TrustedRoot {
 public:
  explicit TrustedRoot(std::string_view der);
  ~TrustedRoot();
  TrustedRoot(const TrustedRoot&) = delete;
  TrustedRoot& operator=(const TrustedRoot&) = delete;

  bool trusted() const { return trusted_; }

 private:
  PCCERT_CONTEXT certificate_ = nullptr;
  bool trusted_ = false;
};

}  // namespace tarvuno::updater::testing
