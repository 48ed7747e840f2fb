#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvuno {

// An absolute URL parsed once into its parts. Relative references resolve by the ordinary
// relative-URL rules. Every origin comparison and URL check of the shell goes through here.
class Url {
 public:
  // A text is an absolute URL when a web URL parser reads a scheme at its start (after dropping
  // outer blanks and controls, and tabs and line breaks within) and, for the schemes with an
  // authority (http, https, ws, wss, ftp, file), a valid rest. A URL of any other scheme without
  // "//" after its colon ("about:blank", "mailto:x") has no host and no port.
  static Result<Url> parse(std::string_view text);

  Result<Url> join(std::string_view reference) const;

  const std::string& href() const { return href_; }
  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }
  std::uint16_t port() const { return port_; }  // the scheme's default when none is written
  const std::string& path() const { return path_; }
  const std::string& query() const { return query_; }

  // Scheme, host and port are equal: `other` can be expressed relative to this URL.
  bool same_origin(const Url& other) const {
    return scheme_ == other.scheme_ && host_ == other.host_ && port_ == other.port_;
  }

  bool operator==(const Url& other) const { return href_ == other.href_; }

 private:
  static Result<Url> resolve(std::string_view base, std::string_view reference);
  static Url opaque(const std::string& scheme, std::string_view rest);

  std::string href_, scheme_, host_, path_, query_;
  std::uint16_t port_ = 0;
};

}  // namespace tarvuno
