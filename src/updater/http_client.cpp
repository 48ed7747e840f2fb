#include "updater/http_client.hpp"

namespace tarvuno::updater {

const std::string* HttpResponseHead::header(std::string_view lower_case_name) const {
  for (const HttpHeader& entry : headers) {
    if (entry.name == lower_case_name) return &entry.value;
  }
  return nullptr;
}

}  // namespace tarvuno::updater
