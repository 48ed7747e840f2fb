// The toast document to the byte, the sound table behind it and the freedesktop hints.
#include "desktop/toast_xml.hpp"

#include <gtest/gtest.h>

#include "desktop/freedesktop_hints.hpp"
#include "desktop/notification_sound.hpp"

namespace tarvuno::desktop {
namespace {

// Line `n` (from 1) of a toast document.
std::string line(const std::string& xml, int n) {
  // Steps over n - 1 line breaks, each search starting just past the last one found. The document
  // must have at least n lines: past the end, find gives npos, and npos + 1 wraps to 0, back at
  // the top.
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) start = xml.find('\n', start) + 1;
  const std::size_t end = xml.find('\n', start);
  return xml.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string audio_line(const char* sound) {
  return line(
      toast_xml("t", "", sound_for(sound ? std::optional<std::string>(sound) : std::nullopt), 10),
      8);
}

// Fixes each blank and line break, which the tests that pick out single lines rely on. The title
// goes into text 1, and a missing sound gives an explicitly silent audio element.
TEST(ToastXml, TheWholeDocument) {
  EXPECT_EQ(toast_xml("A & B", "", sound_for(std::nullopt), 10),
            "<toast duration=\"short\" >\n"
            "                    <visual>\n"
            "                        <binding template=\"ToastGeneric\">\n"
            "                        \n"
            "                        <text id=\"1\">A &amp; B</text><text id=\"2\"></text>"
            "<text id=\"3\"></text>\n"
            "                        </binding>\n"
            "                    </visual>\n"
            "                    <audio silent=\"true\" />\n"
            "                </toast>");
}

TEST(ToastXml, TheTemplateFollowsTheWindowsVersion) {
  // The change lies between 6 and 7: major version 6 gets ToastText04, 7 already gets
  // ToastGeneric.
  for (const auto& [major, binding] : {std::pair{6u, "ToastText04"}, std::pair{7u, "ToastGeneric"},
                                       std::pair{10u, "ToastGeneric"}}) {
    EXPECT_EQ(line(toast_xml("t", "b", {}, major), 3),
              std::string(24, ' ') + "<binding template=\"" + binding + "\">")
        << major;
  }
}

TEST(ToastXml, TitleAndBodyAreEscapedAndLineBreaksKept) {
  const std::string texts =
      line(toast_xml("<b>\"Tom's\"</b>", "Room 4\nRoom 5\r\n&amp;", {}, 10), 5);
  EXPECT_EQ(texts, std::string(24, ' ') +
                       "<text id=\"1\">&lt;b&gt;&quot;Tom&apos;s&quot;&lt;/b&gt;</text>"
                       "<text id=\"2\"></text><text id=\"3\">Room 4");
  const std::string xml = toast_xml("t", "Room 4\nRoom 5\r\n&amp;", {}, 10);
  // Text that already looks escaped is escaped again: "&amp;" becomes "&amp;amp;", so the user
  // sees exactly what was passed in.
  EXPECT_NE(xml.find("<text id=\"3\">Room 4\nRoom 5\r\n&amp;amp;</text>"), std::string::npos);
  // Characters outside ASCII and the tab pass unchanged. In the NUL case below, an octal escape
  // takes at most three digits, so \0004 is a NUL and then a 4, and the length 9 keeps both NULs
  // in the view.
  EXPECT_EQ(escape_xml("é 日本 \t"), "é 日本 \t");
  // XML cannot hold a NUL: it becomes U+FFFD, and the text goes on.
  EXPECT_EQ(escape_xml(std::string_view("Room\0004 <\0", 9)), "Room\uFFFD4 &lt;\uFFFD");
}

TEST(ToastXml, EverySoundOfTheTable) {
  const std::string twenty(20, ' ');
  const std::string silent = twenty + "<audio silent=\"true\" />";
  const auto event = [&](const std::string& name) {
    return twenty + "<audio src=\"ms-winsoundevent:Notification." + name + "\" />";
  };
  const auto looping = [&](const std::string& name) {
    return twenty + "<audio src=\"ms-winsoundevent:Notification.Looping." + name + "\" />";
  };
  // The default sound is matched in any case and leaves a line of indentation only. With no audio
  // element, the system plays its own sound.
  for (const char* name : {"default", "Default", "DEFAULT", "dEfAuLt"}) {
    EXPECT_EQ(audio_line(name), twenty) << name;
  }
  for (const char* name : {"IM", "Mail", "Reminder", "SMS"}) {
    EXPECT_EQ(audio_line(name), event(name)) << name;
  }
  // The first sound of each family has no number; the others run from 2 to 10, as in "Alarm2".
  for (const std::string stem : {"Alarm", "Call"}) {
    EXPECT_EQ(audio_line(stem.c_str()), looping(stem));
    for (int n = 2; n <= 10; ++n) {
      const std::string name = stem + std::to_string(n);
      EXPECT_EQ(audio_line(name.c_str()), looping(name)) << name;
    }
  }
  // Near misses are silent and do not fall back to the default sound: a number 1, 0 or 11, a
  // leading zero, another case, a trailing blank.
  for (const char* name : {"Alarm11", "Alarm1", "Alarm02", "Call0", "mail", "im", "Mail ",
                           "defaults", "", "Looping.Alarm"}) {
    EXPECT_EQ(audio_line(name), silent) << name;
  }
  EXPECT_EQ(audio_line(nullptr), silent);
}

TEST(ToastXml, TheAppIdFallsBackForABuildTree) {
  // The flag decides: false keeps the id passed in, true replaces it with PowerShell's.
  EXPECT_EQ(toast_app_id("com.tarvuno", false), "com.tarvuno");
  EXPECT_EQ(toast_app_id("com.tarvuno", true),
            "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe");
}

TEST(FreedesktopHints, SoundsMapToTheSoundThemeOrToSilence) {
  using Kind = Sound::Kind;
  struct Case {
    Sound sound;
    SoundHints hints;
  };
  // Silent and SystemDefault both carry no theme name, so only the flag tells them apart.
  const Case cases[] = {
      {{Kind::Silent, ""}, {std::nullopt, true}},
      {{Kind::SystemDefault, ""}, {std::nullopt, false}},
      {{Kind::Event, "IM"}, {"message-new-instant", false}},
      {{Kind::Event, "SMS"}, {"message-new-instant", false}},
      {{Kind::Event, "Mail"}, {"message-new-email", false}},
      {{Kind::Event, "Reminder"}, {"alarm-clock-elapsed", false}},
      {{Kind::LoopingEvent, "Alarm7"}, {"alarm-clock-elapsed", false}},
      {{Kind::LoopingEvent, "Call10"}, {"phone-incoming-call", false}},
  };
  for (const Case& c : cases) EXPECT_EQ(sound_hints(c.sound), c.hints) << c.sound.name;
  // Unlike escape_xml, this leaves quotes and apostrophes alone.
  EXPECT_EQ(markup_escaped("<b>Tom's</b> & \"co\"\n"), "&lt;b&gt;Tom's&lt;/b&gt; &amp; \"co\"\n");
}

}  // namespace
}  // namespace tarvuno::desktop
