#include "process/command.hpp"

#include "core/executable_path.hpp"

namespace tarvuno::process {

Result<Command> Command::backend(std::string_view name) {
  const std::filesystem::path executable = TRY(current_executable());
  if (!executable.has_parent_path()) return fail("Could not evaluate executable dir");
  std::string file_name(name);
  file_name += executable_suffix;
  return Command::of((executable.parent_path() / file_name).string());
}

}  // namespace tarvuno::process
