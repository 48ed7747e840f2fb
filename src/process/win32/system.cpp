#include "process/system.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/os_error.hpp"
#include "core/win32/unique_handle.hpp"
#include "core/win32/wide.hpp"
#include "process/win32/child_job.hpp"
#include "process/win32/command_line.hpp"
#include "process/win32/environment_block.hpp"

namespace tarvuno::process::system {
namespace {

using tarvuno::win32::UniqueHandle;
using win32::ChildJob;

HANDLE handle_of(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t value_of(HANDLE handle) {
  return reinterpret_cast<std::intptr_t>(handle);
}

struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
};

// Neither end is inheritable; the child's end is made so just before the child starts.
Result<Pipe> open_pipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, nullptr, 0)) return std::unexpected(last_os_error());
  return Pipe{UniqueHandle(read), UniqueHandle(write)};
}

Result<void> make_inheritable(const UniqueHandle& handle) {
  if (!SetHandleInformation(handle.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return std::unexpected(last_os_error());
  }
  return {};
}

bool names_a_directory(std::wstring_view program) {
  return program.find_first_of(L"\\/:") != std::wstring_view::npos;
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring environment_variable(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD length =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

// The file a program name stands for: the name itself when it names a directory, else the first
// file of that name on PATH, with ".exe" added to a name without an extension. Unlike
// CreateProcessW's own search, neither the current directory nor the shell's is looked in.
Result<std::wstring> resolve_program(const std::string& program) {
  std::wstring name = tarvuno::win32::to_wide(program);
  if (names_a_directory(name)) return name;
  if (name.find(L'.') == std::wstring::npos) name += L".exe";
  const std::wstring directories = environment_variable(L"PATH");
  for (std::size_t start = 0; start < directories.size();) {
    std::size_t end = directories.find(L';', start);
    if (end == std::wstring::npos) end = directories.size();
    std::wstring directory = directories.substr(start, end - start);
    start = end + 1;
    std::erase(directory, L'"');
    if (directory.empty()) continue;
    if (directory.back() != L'\\' && directory.back() != L'/') directory += L'\\';
    if (is_file(directory + name)) return directory + name;
  }
  return std::unexpected(os_error(ERROR_FILE_NOT_FOUND));
}

// Only the three ends listed are inherited, whatever else in the process is inheritable at the
// moment, so a child started meanwhile on another thread never gets the pipes of this one.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::array<HANDLE, 3> handles) : handles_(handles) {}
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  ~InheritedHandles() {
    if (initialized_) DeleteProcThreadAttributeList(list());
  }

  // The attribute list naming the handles, which stay where they are stored here.
  Result<LPPROC_THREAD_ATTRIBUTE_LIST> attributes() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!InitializeProcThreadAttributeList(list(), 1, 0, &size)) {
      return std::unexpected(last_os_error());
    }
    initialized_ = true;
    if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   sizeof handles_, nullptr, nullptr)) {
      return std::unexpected(last_os_error());
    }
    return list();
  }

 private:
  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

  std::array<HANDLE, 3> handles_;
  std::vector<unsigned char> storage_;
  bool initialized_ = false;
};

}  // namespace

Result<std::size_t> PipeEnd::read(std::span<char> buffer) {
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  for (;;) {
    DWORD count = 0;
    if (ReadFile(handle_of(handle_), buffer.data(), wanted, &count, nullptr)) {
      // A write of no bytes arrives as a read of none; only a closed pipe is the end.
      if (count > 0 || wanted == 0) return count;
      continue;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE) return 0;
    return std::unexpected(os_error(static_cast<int>(error)));
  }
}

Result<std::size_t> PipeEnd::write(std::string_view bytes) {
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
  DWORD count = 0;
  // A reader that has gone fails the write (ERROR_NO_DATA); nothing is raised.
  if (!WriteFile(handle_of(handle_), bytes.data(), wanted, &count, nullptr)) {
    return std::unexpected(last_os_error());
  }
  return count;
}

void PipeEnd::close() {
  if (handle_ != kNone) CloseHandle(handle_of(std::exchange(handle_, kNone)));
}

ChildProcess::~ChildProcess() {
  CloseHandle(handle_of(handle_));
}

Result<Terminated> ChildProcess::wait() {
  const HANDLE process = handle_of(handle_);
  if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED) {
    return std::unexpected(last_os_error());
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return std::unexpected(last_os_error());
  exited_ = true;
  // Codes above 0x7FFFFFFF, such as the NTSTATUS of a crash, come out negative.
  return Terminated{.code = static_cast<std::int32_t>(code), .signal = {}};
}

Result<void> ChildProcess::kill() {
  if (exited_) return {};
  const HANDLE process = handle_of(handle_);
  if (TerminateProcess(process, 1)) return {};
  const DWORD error = GetLastError();
  // Terminating a process that has exited meanwhile is refused with access denied.
  if (error == ERROR_ACCESS_DENIED && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return {};
  return std::unexpected(os_error(static_cast<int>(error)));
}

Result<Spawned> spawn(const Command& command) {
  const std::wstring application = TRY(resolve_program(command.program));
  std::wstring line = TRY(win32::command_line(command.program, command.args));
  std::wstring environment = TRY(win32::environment_block(
      command.clear_env ? std::vector<std::wstring>{} : win32::current_environment(),
      command.clear_env, command.env));
  std::wstring directory;
  if (command.cwd) directory = tarvuno::win32::to_wide(*command.cwd);
  ChildJob* job = TRY(ChildJob::instance());

  Pipe input = TRY(open_pipe());
  Pipe output = TRY(open_pipe());
  Pipe error = TRY(open_pipe());
  for (const UniqueHandle* end : {&input.read, &output.write, &error.write}) {
    TRY(make_inheritable(*end));
  }
  InheritedHandles inherited({input.read.get(), output.write.get(), error.write.get()});

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.read.get();
  startup.StartupInfo.hStdOutput = output.write.get();
  startup.StartupInfo.hStdError = error.write.get();
  startup.lpAttributeList = TRY(inherited.attributes());
  // Suspended until it is in the job, so nothing it starts can escape the job.
  constexpr DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED |
                          EXTENDED_STARTUPINFO_PRESENT;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                      environment.data(), command.cwd ? directory.c_str() : nullptr,
                      &startup.StartupInfo, &info)) {
    return std::unexpected(last_os_error());
  }
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  // Only the child holds its ends now, so it sees the end of its input once the shell closes
  // the write end, and the readers see the end of its output once it exits.
  input.read.close();
  output.write.close();
  error.write.close();

  if (auto adopted = job->adopt(process.get()); !adopted) {
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
    return std::unexpected(adopted.error());
  }
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    const Error resume_error = last_os_error();
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
    return std::unexpected(resume_error);
  }
  return Spawned{
      .process = std::make_shared<ChildProcess>(info.dwProcessId, value_of(process.release())),
      .input = PipeEnd(value_of(input.write.release())),
      .output = PipeEnd(value_of(output.read.release())),
      .error = PipeEnd(value_of(error.read.release())),
  };
}

void release_children() {
  if (const Result<ChildJob*> job = ChildJob::instance()) (*job)->release();
}

}  // namespace tarvuno::process::system
