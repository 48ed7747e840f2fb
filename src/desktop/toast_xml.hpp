#pragma once

#include <string>
#include <string_view>

#include "desktop/notification_sound.hpp"

// The XML document of a toast notification, as the Windows toast service takes it.
namespace tarvuno::desktop {

// The user-model id of Windows PowerShell: toasts of a shell run from its build tree go out under
// it, since no id of the shell's own is registered there.
inline constexpr std::string_view kPowerShellAppId =
    "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe";

// The id toasts are sent under: the application's identifier, or PowerShell's for a shell that
// runs from the output folder of its build.
std::string toast_app_id(std::string_view identifier, bool runs_from_build_output);

// `&`, `<`, `>`, `'` and `"` as entities; everything else, line breaks included, unchanged.
std::string escape_xml(std::string_view text);

// The toast's nine lines joined by line feeds: title and body escaped, the audio element for
// `sound`, and the generic template for a Windows major version of 7 or higher (Windows 10 and 11
// report 10), the four-line text template below that.
std::string toast_xml(std::string_view title, std::string_view body, const Sound& sound,
                      unsigned windows_major_version);

}  // namespace tarvuno::desktop
