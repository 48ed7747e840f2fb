// httplib.h before windows.h: it needs winsock2.h first.
#include <httplib.h>
#include <windows.h>

#include <cstdlib>
#include <stdexcept>

#include "core/win32/wide.hpp"
#include "support/build_machine.hpp"
#include "support/win32/build_machine_service.hpp"

namespace tarvuno::updater::testing {

// Posts the request as JSON and returns the parsed answer. The token travels in a header with each
// call.
nlohmann::json ask_build_machine(const std::string& path, const nlohmann::json& request) {
  const char* address = std::getenv("TARVUNO_BUILD_MACHINE");
  const char* token = std::getenv("TARVUNO_BUILD_MACHINE_TOKEN");
  if (address == nullptr || token == nullptr) {
    throw std::runtime_error(
        "no build machine: run this test through tests/win32/with-build-machine.mjs");
  }
  httplib::Client client(address);
  // In seconds: an answer may take up to five minutes before the call counts as failed.
  client.set_read_timeout(300);
  const auto response =
      client.Post(path, {{"x-build-machine-token", token}}, request.dump(), "application/json");
  // No response at all, such as a refused connection or a timeout, is told apart from an answer
  // with an error status, whose body goes into the message.
  if (!response) throw std::runtime_error("the build machine does not answer " + path);
  if (response->status != 200) {
    throw std::runtime_error("the build machine refused " + path + ": " + response->body);
  }
  return nlohmann::json::parse(response->body);
}

// A tool that fails is not an exception here: its exit status is returned for the caller to judge.
// Only trouble with the service, or an answer lacking a field, throws.
ToolOutput run_tool(const std::string& tool, const std::vector<std::string>& arguments) {
  const nlohmann::json answer = ask_build_machine("/run", {{"tool", tool}, {"args", arguments}});
  return ToolOutput{.status = answer.at("status").get<int>(),
                    .out = answer.at("stdout").get<std::string>()};
}

// Wine names the Unix path of a Windows one; the tests run under Wine only.
std::string build_machine_path(const std::filesystem::path& path) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  // Looked up once per process. Only Wine's kernel32 exports this function, so on real Windows the
  // pointer is null.
  static const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) throw std::runtime_error("not under Wine: no Unix paths");
  char* name = unix_name(std::filesystem::absolute(path).c_str());
  if (name == nullptr)
    throw std::runtime_error("no Unix path for " + win32::from_wide(path.wstring()));
  std::string result(name);
  // Wine allocates the name on the process heap and leaves freeing it to the caller, hence the
  // copy first.
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

}  // namespace tarvuno::updater::testing
