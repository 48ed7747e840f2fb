// The programs a target may be opened with: their names, compared in lower case, and the names
// they are started by.
#include <gtest/gtest.h>

#include "desktop/open.hpp"

namespace tarvuno::desktop {
namespace {

TEST(OpenPrograms, NamesInAnyCaseAndTheirLaunchNames) {
  struct Case {
    std::string_view name;
    std::string_view launch;
  };
  const Case cases[] = {
      {"open", "open"},
      {"START", "start"},
      {"xdg-open", "xdg-open"},
      {"Gio", "gio"},
      {"gnome-open", "gnome-open"},
      {"KDE-Open", "kde-open"},
      {"\xE2\x84\xAA"
       "de-open",
       "kde-open"},  // the Kelvin sign's lower case is k
      {"wslview", "wslview"},
      {"Firefox", "firefox"},
      {"chrome", "google-chrome"},
      {"Google Chrome", "google-chrome"},
      {"chromium", "chromium"},
      {"Safari", "safari"},
  };
  for (const Case& c : cases) {
    const auto program = open_with_named(c.name);
    ASSERT_TRUE(program) << c.name;
    EXPECT_EQ(launch_name(*program), c.launch) << c.name;
  }
}

TEST(OpenPrograms, OtherNamesAreUnknown) {
  for (const std::string_view name :
       {std::string_view(""), std::string_view("opera"), std::string_view("google-chrome"),
        std::string_view("googlechrome"), std::string_view(" firefox"),
        std::string_view("firefox "), std::string_view("fire\0fox", 8),
        std::string_view("chrom\xC3\xA9")}) {
    EXPECT_FALSE(open_with_named(name)) << name;
  }
}

}  // namespace
}  // namespace tarvuno::desktop
