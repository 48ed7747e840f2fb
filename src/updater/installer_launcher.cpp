#include "updater/installer_launcher.hpp"

#include "process/runner.hpp"
#include "text/encoding.hpp"

namespace tarvuno::updater {

Result<int> run_schtasks(const std::string& program, const std::vector<std::string>& arguments) {
  process::Invocation command = process::Invocation::of(program);
  command.args = arguments;
  // Its messages are in the console's code page; decoding them with replacement can never
  // turn a finished run into a failure to start.
  command.encoding = text::Encoding::utf8();
  const process::Output output = TRY(process::run_to_completion(command));
  return output.code.value_or(-1);
}

}  // namespace tarvuno::updater
