// The shell where the window host has a backend: the launch with the application's windows.
#include <string>
#include <vector>

#include "app/application.hpp"
#include "app/launch.hpp"
#include "app/standard_streams.hpp"
#include "runtime/runtime.hpp"

int main(int argc, char** argv) {
  using namespace tarvuno;
  app::secure_standard_streams();
  std::vector<std::string> shell_args(argv + 1, argv + argc);
  // The launch ends the process without destroying it, so a task still blocked then holds
  // nothing up.
  runtime::Runtime runtime;
  app::launch([&](const app::Config& config) {
    return app::run_application(config, std::move(shell_args), runtime);
  });
}
