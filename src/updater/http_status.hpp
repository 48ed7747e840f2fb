#pragma once

#include <optional>
#include <string_view>

namespace tarvuno::updater {

// The standard reason phrase of an HTTP status code, e.g. "Not Found" for 404.
std::optional<std::string_view> reason_phrase(int status);

}  // namespace tarvuno::updater
