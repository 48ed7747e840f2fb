#include "node_eval.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace tarvuno::bridge::testing {

std::string node_eval(const std::string& script) {
  // A name of its own for every call: test runs side by side evaluate the same scripts.
  std::random_device random;
  const auto path = std::filesystem::temp_directory_path() /
                    ("bridge-node-" + std::to_string(random()) + std::to_string(random()) + ".js");
  std::ofstream(path) << script;
  const std::string command = std::string(TARVUNO_NODE) + " " + path.string();
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      output.append(buffer, got);
    }
    pclose(pipe);
  }
  std::filesystem::remove(path);
  return output;
}

}  // namespace tarvuno::bridge::testing
