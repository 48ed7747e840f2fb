#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvuno::updater {

// Every failure of the self-update subsystem carries one of these kinds; the message is the
// page-visible text that an "ERROR" status reports.
enum class UpdateErrorKind {
  Io,
  Json,
  Minisign,
  Base64,
  SignatureUtf8,
  HostApi,
  Network,
  ReleaseNotFound,
  Builder,
  InvalidUpdaterFormat,
  TargetNotFound,
  UpToDate,
};

// Texts handed in that may hold outside bytes (descriptions, decoder messages) are made UTF-8
// and, when long, cut to their start and end, so no server can put unbounded bytes into a
// message. `description` of io_error is the operating system's text, "<message> (os error N)".
Error io_error(std::string_view description);
Error json_error(std::string_view decoder_message);
Error minisign_error(std::string_view reason);
Error base64_error(std::string_view decoder_message);
Error signature_utf8_error(std::string_view signature);
Error host_api_error(std::string_view description);
Error network_error(std::string_view message);
Error release_not_found_error();
Error builder_error(std::string_view message);
Error invalid_updater_format_error();
Error target_not_found_error(std::string_view platform_key);
Error up_to_date_error();

}  // namespace tarvuno::updater
