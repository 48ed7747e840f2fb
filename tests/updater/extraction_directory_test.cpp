/*
 * Checks how extraction directories are named and created. The name generator is tested alone;
 * creation is tested with scripted generators, so the tests decide which names are offered and in
 * what order. A name counts as taken whatever holds it, and creation then asks the generator
 * again. Everything runs on real files below a temporary folder.
 */
#include "updater/extraction_directory.hpp"

#include <gtest/gtest.h>

#include <set>

#include "support/minisign_tool.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

namespace fs = std::filesystem;

TEST(ExtractionDirectory, NamesAreTmpAndSixRandomLettersOrDigits) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const auto name = random_directory_name();
    ASSERT_TRUE(name) << name.error().message;
    ASSERT_EQ(name->size(), 10u);
    EXPECT_TRUE(name->starts_with(".tmp")) << *name;
    for (const char c : name->substr(4)) {
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << *name;
    }
    seen.insert(*name);
  }
  // Fifty draws with no repeat: if six characters come evenly from 62 symbols, a chance collision
  // is far below one in a million.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(ExtractionDirectory, NeverTakesANameThatExists) {
  testing::TempDir temp;
  const fs::path parent = temp.path();
  fs::create_directory(parent / ".tmpDIRDIR");
  testing::write_file(parent / ".tmpDIRDIR" / "earlier.txt", "kept");
  testing::write_file(parent / ".tmpFILEFI", "a file");
  fs::create_directory(parent / "elsewhere");
  std::vector<std::string> names = {".tmpDIRDIR", ".tmpFILEFI"};
  // Links too where the system lets the test make them (Wine has no symbolic links).
  std::error_code no_links;
  fs::create_directory_symlink(parent / "elsewhere", parent / ".tmpLINKDI", no_links);
  if (!no_links) {
    // A link to nothing is the subtle case: a check that follows links reports it as absent
    // although the name is taken.
    fs::create_symlink(parent / "missing", parent / ".tmpDANGLE");
    names.insert(names.end(), {".tmpLINKDI", ".tmpDANGLE"});
  }
  names.push_back(".tmpNEWONE");

  std::size_t asked = 0;
  // Running past the last name makes at() throw, so a creator that refused the free name would
  // fail here instead of looping.
  const auto created = create_extraction_directory(
      parent, [&]() -> Result<std::string> { return names.at(asked++); });
  ASSERT_TRUE(created) << created.error().message;
  EXPECT_EQ(*created, parent / ".tmpNEWONE");
  EXPECT_EQ(asked, names.size());
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(*created)));
  EXPECT_EQ(testing::read_file(parent / ".tmpDIRDIR" / "earlier.txt"), "kept");
  EXPECT_TRUE(fs::is_empty(parent / "elsewhere"));
  EXPECT_FALSE(fs::exists(parent / "missing"));
}

TEST(ExtractionDirectory, FailuresAreIo) {
  testing::TempDir temp;
  const auto missing_parent = create_extraction_directory(temp.path() / "absent");
  ASSERT_FALSE(missing_parent);
  EXPECT_TRUE(missing_parent.error().is(UpdateErrorKind::Io));
  EXPECT_TRUE(missing_parent.error().message.starts_with("`")) << missing_parent.error().message;
  EXPECT_NE(missing_parent.error().message.find("(os error 2)"), std::string::npos)
      << missing_parent.error().message;

  fs::create_directory(temp.path() / ".tmpTAKEN1");
  // This generator never offers a free name, so the call can only return if the number of attempts
  // is bounded.
  const auto always_taken = create_extraction_directory(
      temp.path(), []() -> Result<std::string> { return ".tmpTAKEN1"; });
  ASSERT_FALSE(always_taken);
  EXPECT_TRUE(always_taken.error().is(UpdateErrorKind::Io));
}

}  // namespace
}  // namespace tarvuno::updater
