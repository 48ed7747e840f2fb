// Shows one message dialog through the Windows rendering and reports it on standard output:
//   dialog_probe BUTTONS KIND TITLE MESSAGE [owned]
// BUTTONS is ok, okcancel, yesno, custom:LABEL or custom:LABEL:LABEL; KIND info, warning or
// error. With "owned" the dialog's owner is a plain window of the host. Once the dialog is on
// screen it prints its title, icon, texts and buttons, its owner ("none", "probe" for that
// window, or "other") and whether the owner still takes input, then "shown", and "foreground"
// once it has the keyboard, then "focus <control text>" each time the keyboard focus moves to
// another control; after it closed, "pressed <what> <answer>", whether the owner takes
// input again, and "done".
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/win32/command_line.hpp"
#include "core/win32/wide.hpp"
#include "dialog/message_dialog.hpp"
#include "host/window.hpp"
#include "host/window_host.hpp"
#include "support/win32/plain_platform.hpp"

namespace {

using namespace tarvuno;

dialog::Buttons buttons_from(const std::string& text) {
  if (text == "okcancel") return dialog::Buttons::ok_cancel();
  if (text == "yesno") return dialog::Buttons::yes_no();
  if (text.starts_with("custom:")) {
    const std::string labels = text.substr(7);
    const auto colon = labels.find(':');
    if (colon == std::string::npos) return dialog::Buttons::ok_custom(labels);
    return dialog::Buttons::ok_cancel_custom(labels.substr(0, colon), labels.substr(colon + 1));
  }
  return dialog::Buttons::ok();
}

dialog::Kind kind_from(const std::string& text) {
  if (text == "warning") return dialog::Kind::Warning;
  if (text == "error") return dialog::Kind::Error;
  return dialog::Kind::Info;
}

const char* name_of(dialog::Pressed pressed) {
  switch (pressed) {
    case dialog::Pressed::Ok:
      return "Ok";
    case dialog::Pressed::Cancel:
      return "Cancel";
    case dialog::Pressed::Yes:
      return "Yes";
    case dialog::Pressed::No:
      return "No";
    case dialog::Pressed::FirstCustom:
      return "FirstCustom";
    case dialog::Pressed::SecondCustom:
      return "SecondCustom";
    case dialog::Pressed::Dismissed:
      return "Dismissed";
    case dialog::Pressed::NotShown:
      return "NotShown";
  }
  return "?";
}

// A window's text on one line: line breaks become "\n".
std::string text_of(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  std::string line;
  for (char c : win32::from_wide(text)) {
    if (c == '\n') {
      line += "\\n";
    } else if (c != '\r') {
      line += c;
    }
  }
  return line;
}

// Which of the system's icons a static control shows.
const char* icon_name(HICON icon) {
  if (icon == nullptr) return nullptr;
  if (icon == LoadIconW(nullptr, IDI_INFORMATION)) return "info";
  if (icon == LoadIconW(nullptr, IDI_WARNING)) return "warning";
  if (icon == LoadIconW(nullptr, IDI_ERROR)) return "error";
  return "other";
}

BOOL CALLBACK report_control(HWND child, LPARAM) {
  wchar_t class_name[64] = {};
  GetClassNameW(child, class_name, 64);
  if (!IsWindowVisible(child)) return TRUE;
  if (_wcsicmp(class_name, L"Button") == 0) {
    std::printf("button %s\n", text_of(child).c_str());
  } else if (_wcsicmp(class_name, L"Static") == 0) {
    if (const char* name =
            icon_name(reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0)))) {
      std::printf("icon %s\n", name);
    } else if (GetWindowTextLengthW(child) > 0) {
      std::printf("text %s\n", text_of(child).c_str());
    }
  }
  return TRUE;
}

// The control of the dialog that has its thread's keyboard focus, if any.
HWND focused_control(HWND dialog) {
  GUITHREADINFO thread{};
  thread.cbSize = sizeof(GUITHREADINFO);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread)) return nullptr;
  const HWND focus = thread.hwndFocus;
  return focus != nullptr && (focus == dialog || IsChild(dialog, focus)) ? focus : nullptr;
}

// Waits for the dialog's window and reports it; then reports "foreground" once it is the window
// that takes the keyboard, and where its focus moves until it closes.
void report_when_shown(const std::wstring& title, HWND owner) {
  HWND dialog = nullptr;
  while ((dialog = FindWindowW(L"#32770", title.c_str())) == nullptr || !IsWindowVisible(dialog)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("title %s\n", text_of(dialog).c_str());
  EnumChildWindows(dialog, report_control, 0);
  const HWND actual_owner = GetWindow(dialog, GW_OWNER);
  std::printf("owner %s\n", actual_owner == nullptr ? "none"
                            : actual_owner == owner ? "probe"
                                                    : "other");
  if (owner != nullptr) std::printf("owner enabled %s\n", IsWindowEnabled(owner) ? "yes" : "no");
  std::printf("shown\n");
  std::fflush(stdout);
  while (IsWindow(dialog) && (GetForegroundWindow() != dialog || !focused_control(dialog))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!IsWindow(dialog)) return;
  std::printf("foreground\n");
  std::fflush(stdout);
  for (HWND reported = focused_control(dialog); IsWindow(dialog);) {
    const HWND focus = focused_control(dialog);
    if (focus != nullptr && focus != reported) {
      std::printf("focus %s\n", text_of(focus).c_str());
      std::fflush(stdout);
      reported = focus;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int main() {
  const std::vector<std::string> args = *win32::command_line_arguments();
  if (args.size() < 5) {
    std::fputs("usage: dialog_probe BUTTONS KIND TITLE MESSAGE [owned]\n", stderr);
    return 2;
  }
  const bool owned = args.size() > 5 && args[5] == "owned";
  auto description = dialog::MessageDialog::create(args[3], args[4])
                         .set_kind(kind_from(args[2]))
                         .set_buttons(buttons_from(args[1]));

  auto host = host::WindowHost::create({}, std::make_unique<test_host::PlainWindowPlatform>());
  std::vector<host::WindowSpec> windows;
  if (owned) {
    host::WindowSpec spec;
    spec.config.label = "owner";
    spec.config.title = "probe owner";
    windows.push_back(spec);
  }
  std::thread asking;
  host->set_startup_hook([&](host::WindowHost& host) -> Result<void> {
    if (owned) description.set_parent(host.window("owner"));
    asking = std::thread([&host, description] {
      HWND owner = nullptr;
      if (description.parent) {
        owner = static_cast<HWND>(
            description.parent
                ->invoke([](host::NativeWindow& window) { return window.native_handle(); })
                .value_or(nullptr));
      }
      std::thread reporter(report_when_shown, win32::to_wide(description.title), owner);
      const dialog::Pressed pressed = dialog::render(host, description);
      if (pressed == dialog::Pressed::NotShown) {
        reporter.detach();
      } else {
        reporter.join();
      }
      std::printf("pressed %s %s\n", name_of(pressed), dialog::answer(pressed) ? "true" : "false");
      if (owner != nullptr) {
        std::printf("owner enabled after %s\n", IsWindowEnabled(owner) ? "yes" : "no");
      }
      std::puts("done");
      std::fflush(stdout);
      host.exit();
    });
    return {};
  });
  auto ran = host->run(std::move(windows));
  asking.join();
  if (!ran) {
    std::fprintf(stderr, "%s\n", ran.error().message.c_str());
    return 1;
  }
  return 0;
}
