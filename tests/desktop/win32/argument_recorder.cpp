// Stands in for a browser a target is opened with: writes each argument it was given, one per
// line in UTF-8, to the file named by ARGUMENTS_FILE.
#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <fstream>
#include <string>

#include "core/win32/wide.hpp"

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  wchar_t file[MAX_PATH];
  if (GetEnvironmentVariableW(L"ARGUMENTS_FILE", file, MAX_PATH) == 0) return 2;
  std::ofstream out(file, std::ios::binary);
  for (int i = 1; i < count; ++i) out << tarvuno::win32::from_wide(arguments[i]) << "\n";
  return 0;
}
