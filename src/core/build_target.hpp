#pragma once

#include <string>
#include <string_view>

namespace tarvuno {

// The operating system this build is for, as the release server and the page scripts name it.
constexpr std::string_view build_target() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(__linux__)
  return "linux";
#else
#error "unknown target operating system"
#endif
}

// The processor architecture this build is for.
constexpr std::string_view build_arch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__arm__) || defined(_M_ARM)
  return "arm";
#else
#error "unknown target architecture"
#endif
}

// Picks an entry of a multi-platform release document: "{target}-{arch}".
inline std::string platform_key(std::string_view target, std::string_view arch) {
  return std::string(target) + "-" + std::string(arch);
}

}  // namespace tarvuno
