/*
 * Reads the development settings from two environment variables and applies them to a Config.
 * read_dev_mode() takes the values as arguments and does the checking, and
 * dev_mode_from_environment() merely feeds it. apply_dev_mode() has to come before the
 * configuration is used, as run_application() hands the front-end URL on to the bridge.
 */
#include "app/dev_mode.hpp"

#include <cstdlib>
#include <string>

namespace tarvuno::app {
namespace {

// Unset gives nullopt, set but empty gives an empty view. The view points into the environment, so
// it holds only until that variable is changed.
std::optional<std::string_view> variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

std::string quoted(std::string_view text) {
  return "`" + std::string(text) + "`";
}

}  // namespace

Result<DevMode> read_dev_mode(std::optional<std::string_view> url,
                              std::optional<std::string_view> no_backend) {
  DevMode dev;
  if (url && !url->empty()) {
    auto parsed = Url::parse(*url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https") ||
        parsed->host().empty()) {
      return fail(std::string(kDevUrlVariable) + " must be an http or https URL with a host, not " +
                  quoted(*url));
    }
    dev.url = std::move(*parsed);
  }
  // Unset, empty and "0" all leave the backend on; "1" turns it off and anything else, such as
  // "yes", is an error.
  if (no_backend && !no_backend->empty() && *no_backend != "0") {
    if (*no_backend != "1") {
      return fail(std::string(kDevNoBackendVariable) + " must be 1 or 0, not " +
                  quoted(*no_backend));
    }
    // Relies on the URL having been read above.
    if (!dev.url) {
      return fail(std::string(kDevNoBackendVariable) + "=1 needs " + std::string(kDevUrlVariable) +
                  ": without a backend the pages come from a dev server");
    }
    dev.no_backend = true;
  }
  return dev;
}

Result<DevMode> dev_mode_from_environment() {
  return read_dev_mode(variable(kDevUrlVariable), variable(kDevNoBackendVariable));
}

void apply_dev_mode(Config& config, const DevMode& dev) {
  // Switched on even when neither variable is set.
  config.log_page_console = true;
  if (dev.url) config.frontend_url = *dev.url;
  config.start_backend = !dev.no_backend;
}

}  // namespace tarvuno::app
