#include <windows.h>
// After windows.h:
#include <commctrl.h>

#include <string>
#include <vector>

#include "core/win32/wide.hpp"
#include "dialog/message_dialog.hpp"
#include "host/window.hpp"

namespace tarvuno::dialog {
namespace {

constexpr int kFirstCustom = 1000;
constexpr int kSecondCustom = 1001;

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Task dialogs exist only in common controls 6, which the executable's manifest selects; looked
// up at run time so that a program without that manifest gets no dialog rather than failing to
// start.
TaskDialogIndirectFunction task_dialog_indirect() {
  static const TaskDialogIndirectFunction function = [] {
    HMODULE module = LoadLibraryW(L"comctl32.dll");
    if (module == nullptr) return TaskDialogIndirectFunction{};
    return reinterpret_cast<TaskDialogIndirectFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "TaskDialogIndirect")));
  }();
  return function;
}

PCWSTR icon_for(Kind kind) {
  switch (kind) {
    case Kind::Warning:
      return TD_WARNING_ICON;
    case Kind::Error:
      return TD_ERROR_ICON;
    default:
      return TD_INFORMATION_ICON;
  }
}

Pressed pressed_for(int button, const Buttons& buttons) {
  switch (button) {
    case IDOK:
      return Pressed::Ok;
    case IDCANCEL:
      // Esc and the close box also end the dialog with IDCANCEL.
      return buttons.set == Buttons::Set::OkCancel ? Pressed::Cancel : Pressed::Dismissed;
    case IDYES:
      return Pressed::Yes;
    case IDNO:
      return Pressed::No;
    case kFirstCustom:
      return Pressed::FirstCustom;
    case kSecondCustom:
      return Pressed::SecondCustom;
    default:
      return Pressed::Dismissed;
  }
}

// Custom labels are shown as given: a single "&" would mark the next letter as a mnemonic.
std::wstring custom_label(const std::string& label) {
  std::wstring text;
  for (wchar_t c : win32::to_wide(label)) {
    text += c;
    if (c == L'&') text += L'&';
  }
  return text;
}

// The owner's window handle, read on the UI thread; none when the window has gone.
HWND owner_of(const MessageDialog& description) {
  if (!description.parent) return nullptr;
  return description.parent
      ->invoke([](host::NativeWindow& window) { return window.native_handle(); })
      .value_or(nullptr);
}

// The dialog runs its own modal loop on the calling thread; an owner on another thread is disabled
// until it closes.
Pressed show_task_dialog(const MessageDialog& description, HWND owner) {
  const auto show = task_dialog_indirect();
  if (show == nullptr) return Pressed::NotShown;

  const std::wstring title = win32::to_wide(description.title);
  const std::wstring message = win32::to_wide(description.message);
  const std::wstring first_label = custom_label(description.buttons.ok_label);
  const std::wstring second_label = custom_label(description.buttons.cancel_label);

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = icon_for(description.kind);
  config.pszContent = message.c_str();

  std::vector<TASKDIALOG_BUTTON> custom;
  switch (description.buttons.set) {
    case Buttons::Set::Ok:
      config.dwCommonButtons = TDCBF_OK_BUTTON;
      break;
    case Buttons::Set::OkCancel:
      config.dwCommonButtons = TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON;
      break;
    case Buttons::Set::YesNo:
      config.dwCommonButtons = TDCBF_YES_BUTTON | TDCBF_NO_BUTTON;
      break;
    case Buttons::Set::OkCustom:
      custom.push_back({kFirstCustom, first_label.c_str()});
      break;
    case Buttons::Set::OkCancelCustom:
      custom.push_back({kFirstCustom, first_label.c_str()});
      custom.push_back({kSecondCustom, second_label.c_str()});
      break;
  }
  config.cButtons = static_cast<UINT>(custom.size());
  config.pButtons = custom.empty() ? nullptr : custom.data();

  int button = 0;
  if (FAILED(show(&config, &button, nullptr, nullptr))) return Pressed::NotShown;
  return pressed_for(button, description.buttons);
}

}  // namespace

Pressed render(host::WindowHost&, const MessageDialog& description) {
  return show_task_dialog(description, owner_of(description));
}

Pressed render_before_event_loop(const MessageDialog& description) {
  return show_task_dialog(description, nullptr);
}

}  // namespace tarvuno::dialog
