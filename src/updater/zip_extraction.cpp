/*
 * Unpacks a ZIP archive held in memory into a directory, in two phases. First every entry's name
 * and declared size become a plan, and the sizes are added up against the limits and the free disk
 * space; then the plans are carried out in archive order. Because the whole archive is planned
 * first, one refused name or an excessive total stops the work before anything is written. The
 * declared size also binds the second phase, which aborts on an entry that unpacks to more.
 * Nothing here removes entries already extracted when a later one fails.
 */
#include "updater/zip_extraction.hpp"

#include <zip.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/encoding.hpp"
#include "updater/file_output.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using EntryReader = std::unique_ptr<zip_file_t, EntryCloser>;

// Where one entry goes, relative to the extraction directory, and how many bytes it declares.
struct EntryPlan {
  zip_uint64_t index = 0;
  std::string name;
  std::filesystem::path relative;
  bool directory = false;
  zip_uint64_t size = 0;
};

// Both slashes count on every platform, so "..\x" is split and refused even where a backslash is
// an ordinary file name character.
bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// Windows drops trailing dots and blanks from a path's last component, so that ".. " can come to
// name the parent there; components made only of dots and blanks are refused.
bool climbs(std::string_view component) {
  return component != "." && component.find_first_not_of(". ") == std::string_view::npos;
}

std::unexpected<Error> refused(std::string_view name) {
  return std::unexpected(host_api_error("the update archive holds an entry name that is refused: " +
                                        std::string(name)));
}

Result<EntryPlan> plan_entry(zip_uint64_t index, std::string_view name) {
  if (!text::is_utf8(name)) {
    return std::unexpected(
        host_api_error("the update archive holds an entry name that is not valid UTF-8"));
  }
  // A leading separator is a root ("/x", "\x") or a network share ("\\server\x").
  if (name.empty() || is_separator(name.front())) return refused(name);
  EntryPlan plan{.index = index,
                 .name = std::string(name),
                 .relative = {},
                 .directory = is_separator(name.back())};
  std::size_t start = 0;
  // For "a/./b" the components are "a", "." and "b", which gives a/b. For "a/" the last round
  // starts at name.size() and finds an empty component, which is skipped.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::string_view component = name.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    // A colon only ever means a drive ("C:") or a stream of another file on Windows.
    if (component.find(':') != std::string_view::npos || climbs(component)) return refused(name);
    plan.relative /= utf8_path(component);
  }
  // A name such as "." leaves no path to write a file to. "./" is let through as a directory and
  // stands for the extraction directory itself.
  if (plan.relative.empty() && !plan.directory) return refused(name);
  return plan;
}

std::unexpected<Error> unreadable(zip_t* archive) {
  return std::unexpected(
      host_api_error(std::string("failed to read the update archive: ") + zip_strerror(archive)));
}

Result<std::vector<EntryPlan>> plan_entries(zip_t* archive, const ExtractionLimits& limits) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) return unreadable(archive);
  if (static_cast<zip_uint64_t>(count) > limits.max_entries) {
    return std::unexpected(host_api_error("the update archive holds " + std::to_string(count) +
                                          " entries, more than the " +
                                          std::to_string(limits.max_entries) + " it may hold"));
  }
  std::vector<EntryPlan> plans;
  for (zip_int64_t index = 0; index < count; ++index) {
    const auto entry = static_cast<zip_uint64_t>(index);
    // Raw names are the stored bytes without any conversion by libzip, so the UTF-8 check in
    // plan_entry judges what the archive really holds.
    const char* name = zip_get_name(archive, entry, ZIP_FL_ENC_RAW);
    if (name == nullptr) return unreadable(archive);
    EntryPlan plan = TRY(plan_entry(entry, name));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, entry, ZIP_FL_UNCHANGED, &stat) != 0) return unreadable(archive);
    // The size field means something only when its bit is set; without it neither check_room nor
    // extract_file would have a bound to hold the entry to.
    if ((stat.valid & ZIP_STAT_SIZE) == 0) {
      return std::unexpected(
          host_api_error("the update archive does not declare the size of " + plan.name));
    }
    plan.size = stat.size;
    plans.push_back(std::move(plan));
  }
  return plans;
}

// The declared sizes, added up, against the limit and the free space of the directory's file
// system: both before anything is written.
Result<void> check_room(const std::vector<EntryPlan>& plans, const ExtractionLimits& limits,
                        const std::filesystem::path& directory) {
  std::uint64_t total = 0;
  for (const EntryPlan& plan : plans) {
    // Comparing with what is left avoids an overflowing sum, and total never exceeds the limit, so
    // the subtraction cannot wrap. With a limit of 100 and 60 already counted, an entry of 50 is
    // more than the remaining 40 and is refused.
    if (plan.size > limits.max_total_bytes - total) {
      return std::unexpected(host_api_error("the update archive unpacks to more than the " +
                                            std::to_string(limits.max_total_bytes) +
                                            " bytes it may take"));
    }
    total += plan.size;
  }
  std::error_code code;
  const std::filesystem::space_info space = std::filesystem::space(directory, code);
  if (code) return std::unexpected(host_api_error(describe(code)));
  if (total > space.available) {
    return std::unexpected(host_api_error("the update archive unpacks to " + std::to_string(total) +
                                          " bytes, but the temporary " + "folder has only " +
                                          std::to_string(space.available) + " bytes free"));
  }
  return {};
}

Result<void> make_directories(const std::filesystem::path& path) {
  std::error_code code;
  std::filesystem::create_directories(path, code);
  if (code) return std::unexpected(host_api_error(describe(code)));
  return {};
}

Result<void> extract_file(zip_t* archive, const EntryPlan& plan,
                          const std::filesystem::path& target) {
  EntryReader reader(zip_fopen_index(archive, plan.index, 0));
  if (!reader) {
    return std::unexpected(
        host_api_error("failed to extract " + plan.name + ": " + zip_strerror(archive)));
  }
  OutputFile output = TRY(OutputFile::create(target, host_api_error));
  std::vector<char> buffer(64 * 1024);
  zip_uint64_t written = 0;
  while (true) {
    const zip_int64_t count = zip_fread(reader.get(), buffer.data(), buffer.size());
    if (count < 0) {
      return std::unexpected(host_api_error("failed to extract " + plan.name + ": " +
                                            zip_file_strerror(reader.get())));
    }
    if (count == 0) break;
    // Tested before the write, so nothing beyond the declared size reaches the output. With 70000
    // bytes declared and 65536 written, 4464 remain, and a further read of 5000 is an error. As
    // written never passes plan.size, the subtraction cannot wrap.
    if (static_cast<zip_uint64_t>(count) > plan.size - written) {
      return std::unexpected(host_api_error("the update archive's entry " + plan.name +
                                            " unpacks to more than the " +
                                            std::to_string(plan.size) + " bytes it declares"));
    }
    TRY(output.write(std::span(buffer.data(), static_cast<std::size_t>(count))));
    written += static_cast<zip_uint64_t>(count);
  }
  // The result of closing is returned so that an error that shows only then still fails the
  // extraction.
  return output.close();
}

}  // namespace

Result<void> extract_zip(std::span<const std::uint8_t> bytes,
                         const std::filesystem::path& directory, const ExtractionLimits& limits) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves ownership of the bytes with the caller. libzip reads them in place, so they must
  // stay valid until the archive is closed.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  Archive archive(source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr);
  if (!archive) {
    // A failed open leaves the source with the caller, whereas a successful one hands it to the
    // archive. The message must be built before zip_error_fini clears the error.
    zip_source_free(source);
    std::string description =
        std::string("failed to read the update archive: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(host_api_error(description));
  }
  zip_error_fini(&error);

  const std::vector<EntryPlan> plans = TRY(plan_entries(archive.get(), limits));
  TRY(check_room(plans, limits, directory));
  for (const EntryPlan& plan : plans) {
    const std::filesystem::path target = directory / plan.relative;
    if (plan.directory) {
      TRY(make_directories(target));
      continue;
    }
    // An archive may list "a/b.txt" without an entry for "a/", so the parent is ensured for each
    // file; directories that exist already are no error.
    TRY(make_directories(target.parent_path()));
    TRY(extract_file(archive.get(), plan, target));
  }
  return {};
}

}  // namespace tarvuno::updater
