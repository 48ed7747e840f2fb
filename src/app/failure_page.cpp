/*
 * Turns a FailureReport into a complete HTML page by putting a JSON description of it into the
 * slot of one built-in page. `facts` lays out the keys that failure screens and notices share, the
 * public functions add their buttons, and `page` escapes and inserts the result. Nothing here
 * keeps state or reads the log; everything shown comes from the report.
 */
#include "app/failure_page.hpp"

#include "bridge/scripts.hpp"
#include "core/json_decode.hpp"

extern const std::string_view kFailurePage;

namespace tarvuno::app {
namespace {

// "(kode keluar 2)", "(dihentikan oleh sinyal 9)".
std::string how_it_ended(const std::optional<process::Terminated>& end) {
  // The text starts with a space so that it can be appended directly to a sentence, and is empty
  // when the end is unknown. A signal takes precedence over an exit code.
  if (!end) return "";
  if (end->signal) return " (dihentikan oleh sinyal " + std::to_string(*end->signal) + ")";
  if (end->code) return " (kode keluar " + std::to_string(*end->code) + ")";
  return "";
}

std::string sentence(const FailureReport& report) {
  switch (report.failure) {
    case Failure::CannotStart:
      return "Layanan penagihan Tarvuno tidak dapat dijalankan.";
    case Failure::EndedEarly:
      return "Layanan penagihan berhenti sebelum siap" + how_it_ended(report.end) + ".";
    case Failure::NoticeFailed:
      return "Tarvuno tidak dapat memberi tahu layanan penagihan bahwa ia sudah siap.";
    case Failure::PortTaken:
      return "Port halaman Tarvuno dipakai oleh program lain, jadi halaman itu tidak dimuat.";
    case Failure::PortUnknown:
      return "Tarvuno tidak dapat memastikan program mana yang memakai port halamannya, jadi "
             "halaman itu tidak dimuat.";
    case Failure::NoAnswer:
      return "Layanan penagihan tidak menyajikan halaman Tarvuno dalam waktu yang ditunggu.";
    case Failure::Stopped:
      return "Layanan penagihan berhenti" + how_it_ended(report.end) +
             ". Transaksi tidak dapat diproses sampai layanan itu berjalan lagi.";
  }
  // No listed Failure gets here; the line gives a value outside the enumerators an empty sentence.
  return "";
}

// `action` must be one of the constants in the header, because StartupSequence::act compares the
// posted text with them.
json::Json button(std::string_view action, std::string_view label, bool primary) {
  return {{"action", action}, {"label", label}, {"primary", primary}};
}

// The page with `content` in its slot; "<" is written as an escape, so no text of the backend's
// can end the page's script.
std::string page(json::Json content) {
  std::string literal = json::dump(content);
  std::string escaped;
  escaped.reserve(literal.size());
  for (const char c : literal) {
    if (c == '<') {
      escaped += "\\u003c";
    } else {
      escaped += c;
    }
  }
  return bridge::fill_slots(kFailurePage, {bridge::ScriptSlot::code("PAGE", std::move(escaped))});
}

json::Json facts(const FailureReport& report, std::string_view layout, std::string_view title) {
  // An empty error or log path becomes null instead of an empty text. "busy" and "buttons" are
  // placeholders here; the callers replace the buttons.
  return {{"layout", layout},
          {"title", title},
          {"what", sentence(report)},
          {"error", report.error.empty() ? json::Json(nullptr) : json::Json(report.error)},
          {"lines", report.lines},
          {"log", report.log.empty() ? json::Json(nullptr)
                                     : json::Json("Catatan lengkap ada di " + report.log.string())},
          {"busy", nullptr},
          {"buttons", json::Json::array()}};
}

}  // namespace

std::string failure_screen(const FailureReport& report) {
  json::Json content = facts(report, "screen", "Tarvuno tidak dapat dimulai");
  content["buttons"] = {button(kQuit, "Keluar", false), button(kRetry, "Coba lagi", true)};
  return page(std::move(content));
}

std::string stopped_notice(const FailureReport& report) {
  // Only Stopped gets the first title. A restart that fails with PortTaken, for example, gets the
  // second, with the port's sentence below it.
  json::Json content =
      facts(report, "notice",
            report.failure == Failure::Stopped ? "Layanan penagihan berhenti"
                                               : "Layanan penagihan tidak dapat dimulai ulang");
  content["buttons"] = {button(kRestart, "Mulai ulang", true)};
  return page(std::move(content));
}

std::string restarting_notice() {
  // Has no report to work from, so it writes out the same keys as `facts`, with a text in "busy"
  // and the button list left empty.
  return page({{"layout", "notice"},
               {"title", "Layanan penagihan dimulai ulang"},
               {"what", "Halaman Tarvuno dimuat lagi begitu layanan penagihan siap."},
               {"error", nullptr},
               {"lines", json::Json::array()},
               {"log", nullptr},
               {"busy", "Memulai ulang\xE2\x80\xA6"},
               {"buttons", json::Json::array()}});
}

}  // namespace tarvuno::app
