#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "process/invocation.hpp"

namespace tarvuno::app {

// What keeps the startup from the reveal, or a backend from serving after it.
enum class Failure {
  CannotStart,   // the backend's command cannot be made or started
  EndedEarly,    // it ended before it served the main page
  NoticeFailed,  // the initialisation notice could not be written
  PortTaken,     // another program holds the frontend's port
  PortUnknown,   // the system cannot tell who holds the port
  NoAnswer,      // the main page did not come within the wait
  Stopped,       // it ended after the reveal
};

// The facts a failure page shows.
struct FailureReport {
  Failure failure = Failure::CannotStart;
  std::string error;                       // the error text, as the log has it
  std::optional<process::Terminated> end;  // how the backend ended, if it has
  std::vector<std::string> lines;          // the backend's last lines
  std::filesystem::path log;               // the log file; empty when there is none
};

// The actions the pages' buttons post.
inline constexpr std::string_view kRetry = "retry";
inline constexpr std::string_view kQuit = "quit";
inline constexpr std::string_view kRestart = "restart";

// The built-in page that fills the splash window when the startup cannot reach the reveal: what
// failed, the error, the backend's last lines, where the log is, and "Coba lagi" (kRetry) and
// "Keluar" (kQuit).
std::string failure_screen(const FailureReport& report);

// The built-in notice over the main page when the backend stopped after the reveal, or could not
// be started again: the same facts and "Mulai ulang" (kRestart).
std::string stopped_notice(const FailureReport& report);

// The notice while the backend starts again: no button.
std::string restarting_notice();

}  // namespace tarvuno::app
