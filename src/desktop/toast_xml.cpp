/*
 * Builds the XML of a Windows toast and picks the id it is sent under. toast_xml passes title and
 * body through escape_xml, gets the sound's line from audio_element and joins everything in a
 * fixed layout. It only builds strings and makes no Windows calls.
 */
#include "desktop/toast_xml.hpp"

#include "text/utf8.hpp"

namespace tarvuno::desktop {
namespace {

// A toast without an audio element plays the default sound, so SystemDefault yields nothing while
// silence must be spelled out. The name is inserted unescaped and must hold no XML special
// characters; the names sound_for gives hold none.
std::string audio_element(const Sound& sound) {
  switch (sound.kind) {
    case Sound::Kind::SystemDefault:
      return {};
    case Sound::Kind::Event:
      return "<audio src=\"ms-winsoundevent:Notification." + sound.name + "\" />";
    case Sound::Kind::LoopingEvent:
      return "<audio src=\"ms-winsoundevent:Notification.Looping." + sound.name + "\" />";
    case Sound::Kind::Silent:
      break;
  }
  return "<audio silent=\"true\" />";
}

std::string indented(std::size_t spaces, std::string_view text) {
  return std::string(spaces, ' ').append(text);
}

}  // namespace

std::string toast_app_id(std::string_view identifier, bool runs_from_build_output) {
  return std::string(runs_from_build_output ? kPowerShellAppId : identifier);
}

std::string escape_xml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Going byte by byte keeps UTF-8 intact, since no byte of a multibyte character equals an ASCII
  // one.
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      // XML has no way to hold a NUL, not even as a character reference.
      case '\0':
        escaped += text::kReplacementUtf8;
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string toast_xml(std::string_view title, std::string_view body, const Sound& sound,
                      unsigned windows_major_version) {
  const std::string_view binding = windows_major_version >= 7 ? "ToastGeneric" : "ToastText04";
  const std::string texts = "<text id=\"1\">" + escape_xml(title) + "</text>" +
                            "<text id=\"2\"></text>" + "<text id=\"3\">" + escape_xml(body) +
                            "</text>";
  // For SystemDefault the audio line remains as 20 bare spaces, so the line count does not depend
  // on the sound.
  const std::string lines[] = {
      "<toast duration=\"short\" >",
      indented(20, "<visual>"),
      indented(24, "<binding template=\"" + std::string(binding) + "\">"),
      indented(24, ""),
      indented(24, texts),
      indented(24, "</binding>"),
      indented(20, "</visual>"),
      indented(20, audio_element(sound)),
      indented(16, "</toast>"),
  };
  std::string xml = lines[0];
  for (std::size_t i = 1; i < std::size(lines); ++i) xml.append("\n").append(lines[i]);
  return xml;
}

}  // namespace tarvuno::desktop
