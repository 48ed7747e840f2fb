#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace tarvuno::updater::testing {

// The growth of this process's peak resident size (VmHWM) from a reset point.
class PeakMemory {
 public:
  // Linux lets a process reset its own peak by writing 5 to clear_refs. Under the address
  // sanitizer freed memory stays resident in its quarantine, and under the thread sanitizer the
  // shadow of every byte touched is resident too, so there is nothing to measure.
  bool available() const {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return std::ofstream("/proc/self/clear_refs").good();
#endif
  }

  void reset() {
    std::ofstream("/proc/self/clear_refs") << "5";
    start_ = read_kib("VmRSS:");
  }
  std::size_t growth() const {
    const std::size_t now = read_kib("VmHWM:");
    return now > start_ ? (now - start_) * 1024 : 0;
  }

 private:
  static std::size_t read_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with(field)) return std::stoul(line.substr(field.size()));
    }
    return 0;
  }

  std::size_t start_ = 0;
};

}  // namespace tarvuno::updater::testing
