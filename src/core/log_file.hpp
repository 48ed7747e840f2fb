// Seam: declarations only; the log's file calls and its folder are the system's (posix/, win32/).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

namespace tarvuno::log {

// One log file open for appending, which other processes may have open too: every append lands
// at the end of the file in one piece, so the lines of two launches never mix. The file is made
// for this user alone and is not inherited by children.
class AppendFile {
 public:
  // None when the file cannot be opened or made.
  static std::optional<AppendFile> open(const std::filesystem::path& path);

  AppendFile(AppendFile&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
  AppendFile& operator=(AppendFile&& other) noexcept;
  ~AppendFile();

  // Appends `bytes` with one write; how many the system took (fewer on a full disk).
  std::size_t append(std::string_view bytes);
  // The file's size now, with what other processes appended.
  std::uint64_t size() const;
  // Whether `path` still names this file: not once another process has rotated it away.
  bool is_at(const std::filesystem::path& path) const;

 private:
  static constexpr std::intptr_t kNone = -1;
  explicit AppendFile(std::intptr_t handle) : handle_(handle) {}

  std::intptr_t handle_ = kNone;  // a file descriptor or a HANDLE
};

// The lock that processes logging into one folder take to rotate its files, held while this
// object lives.
class RotationLock {
 public:
  // Takes the lock kept in the file `path`, trying for at most `limit`: a process that stopped
  // while holding it never holds up the others. None when it cannot be had.
  static std::optional<RotationLock> take(const std::filesystem::path& path,
                                          std::chrono::milliseconds limit);

  RotationLock(RotationLock&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
  RotationLock& operator=(RotationLock&&) = delete;
  ~RotationLock();

 private:
  static constexpr std::intptr_t kNone = -1;
  explicit RotationLock(std::intptr_t handle) : handle_(handle) {}

  std::intptr_t handle_ = kNone;
};

// The folder of the logs of the program `identifier` in the user's profile area:
// `$XDG_STATE_HOME/<identifier>/logs` (by default under `~/.local/state`) on Linux,
// `%LOCALAPPDATA%\<identifier>\logs` on Windows. None when the system names no such place.
std::optional<std::filesystem::path> profile_log_folder(std::string_view identifier);

// The calling process's id, which tells the lines of two launches apart.
std::uint32_t process_id();

}  // namespace tarvuno::log
