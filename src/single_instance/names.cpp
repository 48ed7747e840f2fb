/*
 * Builds the names from the identifier alone, so launches with equal identifiers find each other.
 */
#include "single_instance/names.hpp"

namespace tarvuno::single_instance {

Names names_for(std::string_view identifier) {
  std::string base(identifier);
  return Names{.lock = base + "-sim", .endpoint = base + "-siw", .window_class = base + "-sic"};
}

}  // namespace tarvuno::single_instance
