/*
 * Unpacks small archives built in memory and compares the resulting folder tree, or the returned
 * error, with the expected one. The fixture supplies an existing extraction directory nested
 * inside a temporary folder, make_zip turns a list of entries into archive bytes, and extract
 * hands them over under the default limits. Snapshots turn a tree into a sorted map, so one
 * comparison catches missing, changed and stray entries alike. Successful unpacking comes first,
 * then links, refused names, damaged bytes and size limits.
 */
#include "updater/zip_extraction.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/minisign_tool.hpp"
#include "support/zip_builder.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

namespace fs = std::filesystem;
using testing::make_zip;
using testing::ZipEntry;
using Tree = std::map<std::string, std::string>;

// Every entry below `root`: "dir", "link -> target" or "file: content".
Tree snapshot(const fs::path& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The generic form has forward slashes on Windows too, and UTF-8 keeps names independent of
    // the code page, so one expected tree serves every platform.
    const std::u8string relative = fs::relative(entry.path(), root).generic_u8string();
    const std::string name(relative.begin(), relative.end());
    // Links are tested first because is_directory follows them: a link to a folder would otherwise
    // be recorded as "dir" and go unnoticed.
    if (entry.is_symlink()) {
      tree[name] = "link -> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[name] = "dir";
    } else {
      tree[name] = "file: " + testing::read_file(entry.path());
    }
  }
  return tree;
}

Result<void> extract(const std::string& archive, const fs::path& directory) {
  return extract_zip(
      std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()), directory);
}

// The extraction directory sits three levels down, so that names climbing out of it land
// where the snapshot of the whole test folder sees them.
class ZipExtraction : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(directory_); }

  testing::TempDir temp_;
  // Declared after temp_ because its initializer reads temp_, and members are initialized in order
  // of declaration.
  fs::path directory_ = temp_.path() / "one" / "two" / "extract";
};

// A trailing separator of either kind makes a directory, even an empty one, while "." components
// vanish from the path. Folders such as "deep" and "win" have no entry of their own and must come
// from the files below them.
TEST_F(ZipExtraction, WritesFilesAndDirectoriesOfEitherSeparator) {
  const std::string archive = make_zip({
      {.name = "setup/", .content = ""},
      {.name = "setup/installer.exe",
       .content = "MZ installer",
       .compression = ZipEntry::Compression::Stored},
      {.name = "deep/er/than/that.txt", .content = "parents made"},
      {.name = "win\\style\\file.txt", .content = "backslashes"},
      {.name = "empty\\", .content = ""},
      {.name = "Rechnung-\xC3\xBC.txt", .content = "utf-8 name"},
      {.name = "./dotted/./name.txt", .content = "dots skipped"},
      {.name = "big.bin", .content = std::string(300'000, 'b')},
  });
  // Makes sure the archive really holds both a stored and a deflated entry, at the positions of
  // installer.exe and big.bin in the list above; otherwise one way of unpacking would go untested.
  const auto methods = testing::compression_methods(archive);
  ASSERT_EQ(methods.size(), 8u);
  EXPECT_EQ(methods[1], "stored");
  EXPECT_EQ(methods[7], "deflated");
  ASSERT_TRUE(extract(archive, directory_));
  EXPECT_EQ(snapshot(directory_), (Tree{
                                      {"big.bin", "file: " + std::string(300'000, 'b')},
                                      {"deep", "dir"},
                                      {"deep/er", "dir"},
                                      {"deep/er/than", "dir"},
                                      {"deep/er/than/that.txt", "file: parents made"},
                                      {"dotted", "dir"},
                                      {"dotted/name.txt", "file: dots skipped"},
                                      {"empty", "dir"},
                                      {"Rechnung-\xC3\xBC.txt", "file: utf-8 name"},
                                      {"setup", "dir"},
                                      {"setup/installer.exe", "file: MZ installer"},
                                      {"win", "dir"},
                                      {"win/style", "dir"},
                                      {"win/style/file.txt", "file: backslashes"},
                                  }));
}

// All three spellings come down to app/setup.exe, and the last one wins. The contents get shorter
// so that a missing truncation shows: overwriting in place would leave "thirdd and longer than the
// second" instead of "third".
TEST_F(ZipExtraction, ALaterEntryOfTheSameNameReplacesTheFile) {
  // A file the archive does not name must survive, so extraction may not empty the directory
  // first.
  testing::write_file(directory_ / "kept.txt", "not in the archive");
  const std::string archive = make_zip({
      {.name = "app/setup.exe", .content = "first, and longer than the second"},
      {.name = "app\\setup.exe", .content = "second"},
      {.name = "./app/setup.exe", .content = "third"},
  });
  ASSERT_TRUE(extract(archive, directory_));
  EXPECT_EQ(snapshot(directory_), (Tree{{"app", "dir"},
                                        {"app/setup.exe", "file: third"},
                                        {"kept.txt", "file: not in the archive"}}));
}

TEST_F(ZipExtraction, ASymbolicLinkEntryBecomesAPlainFileHoldingItsTarget) {
  const fs::path outside = temp_.path() / "outside.txt";
  testing::write_file(outside, "must stay");
  // The third entry names the first one again. Were "absolute" a real link to outside.txt, that
  // write would go through it and change the file outside.
  const std::string links = make_zip({
      {.name = "absolute", .content = outside.string(), .type = ZipEntry::Type::Symlink},
      {.name = "up", .content = "../..", .type = ZipEntry::Type::Symlink},
      {.name = "./absolute", .content = "written over the first entry"},
  });
  ASSERT_TRUE(extract(links, directory_));
  EXPECT_EQ(snapshot(directory_),
            (Tree{{"absolute", "file: written over the first entry"}, {"up", "file: ../.."}}));
  EXPECT_EQ(testing::read_file(outside), "must stay");

  // Through a link named "up", this entry would land two levels above the directory.
  fs::remove_all(directory_);
  // remove_all took the directory itself as well; it is made anew so that the "up" left by the
  // first archive plays no part.
  fs::create_directories(directory_);
  const std::string through = make_zip({
      {.name = "up", .content = "../..", .type = ZipEntry::Type::Symlink},
      {.name = "up/escaped.txt", .content = "through the link"},
  });
  const auto extracted = extract(through, directory_);
  ASSERT_FALSE(extracted);
  EXPECT_TRUE(extracted.error().is(UpdateErrorKind::HostApi));
  // Since "up" is a plain file, nothing can be created beneath it and the second entry fails. The
  // first entry stays on disk: this failure arises during writing, unlike a refused name, which
  // stops everything beforehand.
  EXPECT_EQ(snapshot(temp_.path()), (Tree{{"one", "dir"},
                                          {"one/two", "dir"},
                                          {"one/two/extract", "dir"},
                                          {"one/two/extract/up", "file: ../.."},
                                          {"outside.txt", "file: must stay"}}));
}

// Each refused name comes after a good entry: nothing at all may be written.
TEST_F(ZipExtraction, RefusedNamesFailBeforeAnythingIsWritten) {
  // Lies inside the temporary folder, so that a file wrongly written there would show up in the
  // snapshot.
  const std::string absolute = (temp_.path() / "abs.txt").string();
  // Drive, share and stream names are expected to fail on every platform, as no case depends on
  // the system. "a/../../x" goes down one level and up two, ending one above the directory. The
  // bytes C0 AE are an overlong encoding of ".", so a lenient decoder would read the last name as
  // "../x".
  const struct {
    std::string name;
    std::string why;
  } cases[] = {
      {"../x", "climbs out"},
      {"..\\x", "climbs out with a backslash"},
      {"a/../../x", "climbs out from inside"},
      {"a/b/../../../x", "climbs out deeper"},
      {"..", "is the parent"},
      {"../", "is the parent as a directory"},
      {"a/.. /x", "a parent once Windows drops the blank"},
      {"a/...", "only dots"},
      {absolute, "absolute"},
      {"/abs", "root"},
      {"\\abs", "root with a backslash"},
      {"\\\\server\\share\\x", "network share"},
      {"//server/share/x", "network share with slashes"},
      {"C:\\x", "drive and root"},
      {"C:x", "drive only"},
      {"c:/x", "drive with a slash"},
      {"a/C:/x", "drive inside"},
      {"file.txt:stream", "alternate stream"},
      {".", "the directory itself as a file"},
      {"\xFF\xFE.txt", "not UTF-8"},
      {"caf\xC3", "truncated UTF-8"},
      {"\xC0\xAE\xC0\xAE/x", "overlong dots"},
  };
  // Taken once for all cases, which works because each case must leave the tree exactly as it
  // found it.
  const Tree before = snapshot(temp_.path());
  for (const auto& c : cases) {
    const std::string archive = make_zip(
        {{.name = "good.txt", .content = "first"}, {.name = c.name, .content = "escaped"}});
    const auto extracted = extract(archive, directory_);
    ASSERT_FALSE(extracted) << c.why;
    EXPECT_TRUE(extracted.error().is(UpdateErrorKind::HostApi)) << c.why;
    EXPECT_TRUE(extracted.error().message.starts_with("Host API error: ")) << c.why;
    EXPECT_EQ(snapshot(temp_.path()), before) << c.why;
  }
  // The root lies outside the temporary folder, where no snapshot would reveal a stray file.
  EXPECT_FALSE(fs::exists("/abs"));
}

TEST_F(ZipExtraction, ArchivesThatCannotBeReadFail) {
  // Content that does not compress, so that its bytes fill the middle of the archive.
  std::string noise(20'000, '\0');
  // The fixed seed gives the same noise on every run. The top byte is used because the low bits of
  // such a generator repeat after short periods.
  std::uint32_t state = 1;
  for (char& c : noise) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  std::string corrupted = make_zip({{.name = "setup.exe", .content = noise}});
  // The noise makes up nearly the whole archive, so its middle byte belongs to the content and not
  // to a header. XOR with a nonzero value is certain to change it.
  corrupted[corrupted.size() / 2] ^= 0x55;
  const struct {
    std::string bytes;
    std::string why;
  } cases[] = {
      {"PK\x03\x04 and then nothing sensible", "no central directory"},
      {std::string("PK\x05\x06", 4), "truncated end record"},
      {corrupted, "damaged content"},
  };
  for (const auto& c : cases) {
    const auto extracted = extract(c.bytes, directory_);
    ASSERT_FALSE(extracted) << c.why;
    EXPECT_TRUE(extracted.error().is(UpdateErrorKind::HostApi)) << c.why;
  }
}

// The archive's sizes are checked before anything is written: too many entries (the default
// limit), more bytes in all than the limit, or an entry that unpacks past what it declares.
TEST_F(ZipExtraction, ArchivesOverTheLimitsFailBeforeWritingOrStopAtTheDeclaredSize) {
  std::vector<ZipEntry> many;
  // Counts from 0 to 10,000 inclusive, which makes 10,001 entries, one over the limit.
  for (int i = 0; i <= 10'000; ++i) many.push_back({.name = std::to_string(i), .content = "x"});
  const auto crowded = extract(make_zip(many), directory_);
  ASSERT_FALSE(crowded);
  EXPECT_EQ(crowded.error().message,
            "Host API error: the update archive holds 10001 entries, more than the 10000 it may "
            "hold");
  EXPECT_TRUE(fs::is_empty(directory_));

  const std::string two_halves =
      make_zip({{.name = "a.bin", .content = std::string(600'000, 'a')},
                {.name = "b.bin", .content = std::string(600'000, 'b')}});
  // Either file's 600,000 bytes would fit; only their sum of 1,200,000 exceeds the limit. Two
  // entries stay well below max_entries, so that check cannot be the one that fails.
  const auto large = extract_zip(
      std::span(reinterpret_cast<const std::uint8_t*>(two_halves.data()), two_halves.size()),
      directory_, {.max_entries = 10, .max_total_bytes = 1'000'000});
  ASSERT_FALSE(large);
  EXPECT_EQ(
      large.error().message,
      "Host API error: the update archive unpacks to more than the 1000000 bytes it may take");
  EXPECT_TRUE(fs::is_empty(directory_));

  // 100 kB of zeros that the archive says are 1000 bytes, in its central directory and in the
  // entry's own header.
  std::string lying = make_zip({{.name = "setup.exe", .content = std::string(100'000, '\0')}});
  // Overwrites the four-byte unpacked size found `offset` bytes after the first match of the
  // signature; with a single entry there is one header of each kind. E8 03 00 00 is little-endian
  // for 0x3E8, or 1000. A failed ASSERT_NE leaves only the lambda, not the test.
  const auto declare = [&](std::string_view signature, std::size_t offset) {
    const std::size_t header = lying.find(signature);
    ASSERT_NE(header, std::string::npos);
    for (int i = 0; i < 4; ++i) lying[header + offset + i] = "\xE8\x03\x00\x00"[i];
  };
  declare(std::string_view("PK\x03\x04", 4), 22);
  declare(std::string_view("PK\x01\x02", 4), 24);
  // The declared 1000 bytes pass the check made up front, so the excess can only be noticed while
  // unpacking.
  const auto inflated = extract(lying, directory_);
  ASSERT_FALSE(inflated);
  EXPECT_EQ(inflated.error().message,
            "Host API error: the update archive's entry setup.exe unpacks to more than the 1000 "
            "bytes it declares");
  // Part of the file may remain after this failure, but no more than was declared. file_size
  // throws if the file is missing, so the test also relies on it having been created.
  EXPECT_LE(fs::file_size(directory_ / "setup.exe"), 1000u);
}

}  // namespace
}  // namespace tarvuno::updater
