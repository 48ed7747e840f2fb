/*
 * Adds a certificate to the current user's root store and deletes it again on destruction. A
 * failure to add it does not throw but shows in trusted().
 */
#include "support/win32/trusted_root.hpp"

namespace tarvuno::updater::testing {

TrustedRoot::TrustedRoot(std::string_view der)
    : certificate_(CertCreateCertificateContext(X509_ASN_ENCODING,
                                                reinterpret_cast<const BYTE*>(der.data()),
                                                static_cast<DWORD>(der.size()))) {
  HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
  // Replacing lets a copy left in the store by an earlier run be overwritten instead of making the
  // call fail.
  trusted_ = certificate_ != nullptr && store != nullptr &&
             CertAddCertificateContextToStore(store, certificate_, CERT_STORE_ADD_REPLACE_EXISTING,
                                              nullptr);
  if (store != nullptr) CertCloseStore(store, 0);
}

TrustedRoot::~TrustedRoot() {
  if (certificate_ == nullptr) return;
  if (HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT")) {
    if (PCCERT_CONTEXT added = CertFindCertificateInStore(
            store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificate_, nullptr)) {
      // This call also frees the context that was found, so only certificate_ remains to be freed.
      CertDeleteCertificateFromStore(added);
    }
    CertCloseStore(store, 0);
  }
  CertFreeCertificateContext(certificate_);
}

}  // namespace tarvuno::updater::testing
