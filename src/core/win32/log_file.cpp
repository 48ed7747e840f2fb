#include "core/log_file.hpp"

#include <windows.h>
// After windows.h, which the shell's headers need first.
#include <knownfolders.h>
#include <shlobj.h>

#include <thread>

namespace tarvuno::log {
namespace {

HANDLE handle_of(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Takes the byte at `offset` of `file` exclusively, trying for at most `limit`.
bool lock_byte(HANDLE file, std::uint64_t offset, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void unlock_byte(HANDLE file, std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  UnlockFileEx(file, 0, 1, 0, &at);
}

// A byte far beyond any log's end, locked around each append: writers of other processes wait
// for each other there without ever locking a byte they write.
constexpr std::uint64_t kAppendTurn = 0x7FFFFFFF'00000000;

bool same_file(HANDLE one, HANDLE other) {
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return GetFileInformationByHandle(one, &a) && GetFileInformationByHandle(other, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

// Append access without write access makes every write go to the end of the file; read access
// lets the handle take locks. Other processes may read, append, and rename or delete the file
// while it is open (rotation).
std::optional<AppendFile> AppendFile::open(const std::filesystem::path& path) {
  const HANDLE file = CreateFileW(
      path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  return AppendFile(reinterpret_cast<std::intptr_t>(file));
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != kNone) CloseHandle(handle_of(handle_));
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

AppendFile::~AppendFile() {
  if (handle_ != kNone) CloseHandle(handle_of(handle_));
}

// Windows writes an append in one piece on its own file systems; not every implementation of the
// system does (Wine finds the end and writes there in two steps), so appends also take turns. A
// writer that cannot get its turn in time writes all the same rather than wait.
std::size_t AppendFile::append(std::string_view bytes) {
  const HANDLE file = handle_of(handle_);
  const bool turn = lock_byte(file, kAppendTurn, std::chrono::milliseconds(200));
  DWORD written = 0;
  if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
    written = 0;
  }
  if (turn) unlock_byte(file, kAppendTurn);
  return written;
}

std::uint64_t AppendFile::size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_of(handle_), &size)) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool AppendFile::is_at(const std::filesystem::path& path) const {
  const HANDLE named = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = same_file(handle_of(handle_), named);
  CloseHandle(named);
  return same;
}

std::optional<RotationLock> RotationLock::take(const std::filesystem::path& path,
                                               std::chrono::milliseconds limit) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  if (!lock_byte(file, 0, limit)) {
    CloseHandle(file);
    return std::nullopt;
  }
  return RotationLock(reinterpret_cast<std::intptr_t>(file));
}

RotationLock::~RotationLock() {
  if (handle_ == kNone) return;
  unlock_byte(handle_of(handle_), 0);
  CloseHandle(handle_of(handle_));
}

std::optional<std::filesystem::path> profile_log_folder(std::string_view identifier) {
  PWSTR local = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
    CoTaskMemFree(local);
    return std::nullopt;
  }
  std::filesystem::path folder(local);
  CoTaskMemFree(local);
  return folder / std::string(identifier) / "logs";
}

std::uint32_t process_id() {
  return GetCurrentProcessId();
}

}  // namespace tarvuno::log
