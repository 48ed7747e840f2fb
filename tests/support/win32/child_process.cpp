/*
 * Starts a Windows process with its three standard streams on pipes and collects what it writes.
 * The constructor gives each output pipe a thread of its own that appends to a mutex-guarded
 * buffer, so the child does not stall on a full pipe while the test is busy elsewhere. Callers
 * take text out of those buffers, waiting on a condition variable that is signalled after each
 * chunk and once more at the end of the stream. The destructor ends the child before it joins the
 * threads.
 */
#include "support/win32/child_process.hpp"

#include <stdexcept>
#include <utility>

#include "core/os_error.hpp"
#include "core/win32/command_line.hpp"
#include "core/win32/wide.hpp"

namespace tarvuno::test_host {
namespace {

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// A pipe whose `child_end` (true: the write end) the child inherits.
Pipe make_pipe(bool child_writes) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Pipe pipe;
  if (!CreatePipe(&pipe.read, &pipe.write, &inherit, 0)) {
    throw std::runtime_error("CreatePipe failed: " +
                             os_error_text(static_cast<int>(GetLastError())));
  }
  // Both ends were created inheritable, so the parent's end is withdrawn here. A child that also
  // held the write end of its own input would see no end of file when we close ours.
  SetHandleInformation(child_writes ? pipe.read : pipe.write, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

std::wstring environment_block(const std::map<std::string, std::string>& extra) {
  std::map<std::wstring, std::wstring> variables;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring text(entry);
    // The search starts at 1 because Windows keeps per-drive directories in entries that begin
    // with an equals sign: "=C:=C:\work" gives the name "=C:" and the value "C:\work".
    const auto equals = text.find(L'=', 1);
    if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : extra) variables[win32::to_wide(name)] = win32::to_wide(value);
  std::wstring result;
  for (const auto& [name, value] : variables) result += name + L"=" + value + L'\0';
  result += L'\0';
  return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const Options& options) {
  std::wstring command_line = win32::quote_argument(win32::to_wide(program));
  for (const std::string& arg : options.args)
    command_line += L" " + win32::quote_argument(win32::to_wide(arg));
  std::wstring environment = environment_block(options.env);
  const std::wstring cwd = win32::to_wide(options.cwd);

  Pipe input = make_pipe(false);
  Pipe output = make_pipe(true);
  Pipe errors = make_pipe(true);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.read;
  startup.hStdOutput = output.write;
  startup.hStdError = errors.write;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, hence the mutable buffer.
  const BOOL created =
      CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                     cwd.empty() ? nullptr : cwd.c_str(), &startup, &info);
  // Saved before the CloseHandle calls, which may overwrite it.
  const DWORD error = GetLastError();
  // While a write end stays open in this process, the readers' ReadFile would not report the end
  // of the output.
  CloseHandle(input.read);
  CloseHandle(output.write);
  CloseHandle(errors.write);
  if (!created) {
    CloseHandle(input.write);
    CloseHandle(output.read);
    CloseHandle(errors.read);
    throw std::runtime_error("CreateProcessW failed for " + program + ": " +
                             os_error_text(static_cast<int>(error)));
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  stdin_ = input.write;
  stdout_reader_ = std::thread(read_into, output.read, std::ref(stdout_));
  stderr_reader_ = std::thread(read_into, errors.read, std::ref(stderr_));
}

ChildProcess::~ChildProcess() {
  // The readers stop only when the output pipes close, so a child still running is ended first, or
  // the joins below could block.
  if (!has_exited()) {
    kill();
    WaitForSingleObject(process_, INFINITE);
  }
  close_stdin();
  stdout_reader_.join();
  stderr_reader_.join();
  CloseHandle(process_);
}

void ChildProcess::read_into(HANDLE pipe, Stream& stream) {
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) {
    {
      std::lock_guard lock(stream.mutex);
      stream.text.append(chunk, got);
    }
    stream.changed.notify_all();
  }
  CloseHandle(pipe);
  {
    std::lock_guard lock(stream.mutex);
    // Set after the last append, so whoever sees it also sees the whole text.
    stream.closed = true;
  }
  stream.changed.notify_all();
}

std::string ChildProcess::rest_of(Stream& stream) {
  std::unique_lock lock(stream.mutex);
  stream.changed.wait_for(lock, std::chrono::seconds(30), [&] { return stream.closed; });
  return std::exchange(stream.text, {});
}

std::optional<std::string> ChildProcess::next_line(std::chrono::milliseconds timeout) {
  std::unique_lock lock(stdout_.mutex);
  std::optional<std::string> line;
  // The predicate itself takes the line out, under the lock. From "ab\r\ncd" it returns "ab" and
  // leaves "cd"; if the stream then closes, the result is nullopt and "cd" stays for
  // rest_of_stdout().
  stdout_.changed.wait_for(lock, timeout, [&] {
    const auto lf = stdout_.text.find('\n');
    if (lf == std::string::npos) return stdout_.closed;
    line = stdout_.text.substr(0, lf);
    stdout_.text.erase(0, lf + 1);
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
  });
  return line;
}

std::optional<DWORD> ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

std::uint64_t ChildProcess::exit_time() const {
  FILETIME creation{}, exit{}, kernel{}, user{};
  // GetProcessTimes leaves the exit time undefined for a running process, hence the check first.
  if (!has_exited() || !GetProcessTimes(process_, &creation, &exit, &kernel, &user)) return 0;
  return (std::uint64_t{exit.dwHighDateTime} << 32) | exit.dwLowDateTime;
}

void ChildProcess::close_stdin() {
  if (stdin_ != nullptr) CloseHandle(stdin_);
  stdin_ = nullptr;
}

std::string ChildProcess::rest_of_stdout() {
  return rest_of(stdout_);
}

std::string ChildProcess::rest_of_stderr() {
  return rest_of(stderr_);
}

}  // namespace tarvuno::test_host
