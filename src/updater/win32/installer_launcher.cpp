#include <objbase.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/executable_path.hpp"
#include "core/os_error.hpp"
#include "core/win32/unique_handle.hpp"
#include "core/win32/wide.hpp"
#include "process/runner.hpp"
#include "updater/installer_launcher.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

using win32::UniqueHandle;

Error last_io_error() {
  return io_error(last_os_error().message);
}

// Open for reading only, sharing nothing but reading: while it is held nobody can write the
// file, replace it or delete it.
class ReadOnlyHold final : public FileHold {
 public:
  explicit ReadOnlyHold(UniqueHandle file) : file_(std::move(file)) {}

 private:
  UniqueHandle file_;
};

// COM on the calling thread for the length of a call, as the shell's functions want it; a
// thread that has it already keeps what it has.
class ComForThisThread {
 public:
  ComForThisThread()
      : initialized_(
            SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
  }
  ~ComForThisThread() {
    if (initialized_) CoUninitialize();
  }
  ComForThisThread(const ComForThisThread&) = delete;
  ComForThisThread& operator=(const ComForThisThread&) = delete;

 private:
  bool initialized_;
};

class Win32Launcher final : public InstallerLauncher {
 public:
  Result<std::filesystem::path> temporary_directory() override {
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, path);
    if (length == 0 || length > MAX_PATH) return std::unexpected(last_io_error());
    std::wstring directory(path, length);
    // The system's text ends in a separator, which a path joined to it would repeat.
    if (directory.size() > 3 && directory.back() == L'\\') directory.pop_back();
    return std::filesystem::path(directory);
  }

  std::optional<std::string> executable_file_name() override {
    const Result<std::filesystem::path>& executable = current_executable();
    if (!executable) return std::nullopt;
    const std::wstring name = executable->filename().wstring();
    if (name.empty()) return std::nullopt;
    return win32::from_wide_strict(name);
  }

  std::optional<std::string> system_root() override {
    const wchar_t* value = _wgetenv(L"SYSTEMROOT");
    if (value == nullptr) return std::nullopt;
    return win32::from_wide_strict(value);
  }

  // The system's own schtasks, not one that a directory on PATH might offer.
  Result<int> run_task_scheduler(const std::vector<std::string>& arguments) override {
    const std::optional<std::string> root = system_root();
    return run_schtasks(root ? *root + "\\System32\\schtasks.exe" : "schtasks.exe", arguments);
  }

  // The file is held before it moves and moved through the held handle: the file at `to` is
  // the one held from the start, never one put there while nobody held it.
  Result<std::unique_ptr<FileHold>> move_and_hold(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) override {
    UniqueHandle file(CreateFileW(from.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::unexpected(last_io_error());
    const std::wstring target = std::filesystem::absolute(to).wstring();
    const std::size_t name_bytes = target.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(rename->FileName, target.data(), name_bytes);
    if (!SetFileInformationByHandle(file.get(), FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size()))) {
      return std::unexpected(last_io_error());
    }
    return std::make_unique<ReadOnlyHold>(std::move(file));
  }

  Result<void> open(const std::string& program, const std::string& parameters) override {
    const ComForThisThread com;
    const std::wstring file = win32::to_wide(program);
    const std::wstring text = win32::to_wide(parameters);
    SetLastError(ERROR_SUCCESS);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), text.c_str(), nullptr, SW_SHOW));
    if (result > 32) return {};
    const DWORD error = GetLastError();
    // The shell's own codes up to 32 are mostly system error codes too.
    return std::unexpected(
        io_error(os_error_text(static_cast<int>(error != ERROR_SUCCESS ? error : result))));
  }

  [[noreturn]] void end_process() override {
    process::release_children();
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), 0);
    std::_Exit(0);
  }
};

}  // namespace

std::unique_ptr<InstallerLauncher> make_platform_launcher() {
  return std::make_unique<Win32Launcher>();
}

}  // namespace tarvuno::updater
