// tarvuno-release: the release documents of a signed update package, checked as the shell will
// read them.
//
//   tarvuno-release document --package FILE --signature FILE.minisig --url URL --version V
//                            --current V --public-key BASE64 --out DIR [--notes-file FILE]
//                            [--date RFC3339] [--platform KEY] [--elevated-task]
//     writes DIR/release.json (the package at the top level) and DIR/release-platforms.json
//     (the package under `platforms`), each only once it has passed the check below.
//   tarvuno-release check --document FILE --package FILE --current V --public-key BASE64
//                         [--platform KEY]
//     checks a release document, written by hand or by `document`, against its package.
//
// The check is the shell's own: its update check decodes the document and decides whether the
// release is newer than the current version, and its verifier checks the package's minisign
// signature against the public key (Base64 of the .pub file the shell is built with). Exit
// codes: 0 when the release will install, 1 when it will not or a file cannot be read or
// written (the reason on standard error), 2 for a wrong command line.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "release_check.hpp"
#include "release_documents.hpp"
#include "text/encoding.hpp"
#include "updater/base64.hpp"
#include "updater/rfc3339.hpp"

namespace {

using namespace tarvuno;
using namespace tarvuno::release;

constexpr const char* kUsage =
    "usage: tarvuno-release document --package FILE --signature FILE.minisig --url URL\n"
    "                                --version V --current V --public-key BASE64 --out DIR\n"
    "                                [--notes-file FILE] [--date RFC3339] [--platform KEY]\n"
    "                                [--elevated-task]\n"
    "       tarvuno-release check --document FILE --package FILE --current V\n"
    "                             --public-key BASE64 [--platform KEY]\n";

const std::set<std::string> kFlags = {"--elevated-task"};

struct Options {
  std::string command;
  std::map<std::string, std::string> values;

  bool has(const std::string& name) const { return values.contains(name); }
  std::string get(const std::string& name, std::string fallback = "") const {
    const auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
  }
};

Result<Options> parse_options(int argc, char** argv) {
  if (argc < 2) return fail("no command");
  Options options{.command = argv[1], .values = {}};
  for (int at = 2; at < argc; ++at) {
    const std::string name = argv[at];
    if (!name.starts_with("--")) return fail("unexpected argument " + name);
    if (kFlags.contains(name)) {
      options.values[name] = "";
    } else if (at + 1 < argc) {
      options.values[name] = argv[++at];
    } else {
      return fail(name + " needs a value");
    }
  }
  return options;
}

const std::map<std::string, std::vector<std::string>> kRequired = {
    {"document",
     {"--package", "--signature", "--url", "--version", "--current", "--public-key", "--out"}},
    {"check", {"--document", "--package", "--current", "--public-key"}},
};

Result<void> check_command_line(const Options& options) {
  const auto required = kRequired.find(options.command);
  if (required == kRequired.end()) return fail("unknown command " + options.command);
  for (const std::string& name : required->second) {
    if (!options.has(name)) return fail(name + " is missing");
  }
  return {};
}

Result<std::string> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Written beside its place and moved there, so that a document is either whole or not there.
Result<void> write_file(const std::filesystem::path& path, const std::string& contents) {
  const std::filesystem::path partial = path.string() + ".part";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(contents.data(), static_cast<std::streamsize>(contents.size())) ||
        !file.flush()) {
      return fail("cannot write " + partial.string());
    }
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) return fail("cannot write " + path.string() + ": " + error.message());
  return {};
}

Result<Version> version_option(const Options& options, const char* name) {
  auto version = Version::parse(options.get(name));
  if (!version) return fail(std::string(name) + ": " + version.error().message);
  return version;
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Result<std::string> check_document(const std::string& document, const std::string& package,
                                   const Options& options) {
  return check_release(ReleaseCheck{.document = document,
                                    .package = bytes_of(package),
                                    .public_key = options.get("--public-key"),
                                    .current_version = TRY(version_option(options, "--current")),
                                    .platform_key = options.get("--platform", "windows-x86_64")});
}

Result<void> write_documents(const Options& options) {
  const std::string package = TRY(read_file(options.get("--package")));
  const std::string signature_file = TRY(read_file(options.get("--signature")));
  const std::string notes =
      options.has("--notes-file") ? TRY(read_file(options.get("--notes-file"))) : "";
  if (!text::is_utf8(notes)) return fail("the notes are not UTF-8 text");
  std::optional<std::string> date;
  if (options.has("--date")) {
    date = options.get("--date");
    if (auto parsed = updater::DateTime::parse_rfc3339(*date); !parsed) {
      return fail("--date: " + parsed.error().message);
    }
  }
  const ReleaseFields fields{
      .version = TRY(version_option(options, "--version")),
      .notes = notes,
      .pub_date = date,
      .platform_key = options.get("--platform", "windows-x86_64"),
      .url = options.get("--url"),
      .signature = updater::base64_encode(bytes_of(signature_file)),
      .with_elevated_task = options.has("--elevated-task"),
  };
  const std::filesystem::path out = options.get("--out");
  const std::pair<const char*, std::string> documents[] = {
      {"release.json", single_platform_document(fields)},
      {"release-platforms.json", multi_platform_document(fields)},
  };
  // Both are checked before either is written.
  std::vector<std::string> verdicts;
  for (const auto& [name, document] : documents) {
    const auto verdict = check_document(document, package, options);
    if (!verdict) return fail(std::string(name) + ": " + verdict.error().message);
    verdicts.push_back(*verdict);
  }
  for (std::size_t i = 0; i < std::size(documents); ++i) {
    const auto& [name, document] = documents[i];
    TRY(write_file(out / name, document));
    std::printf("%s: %s\n", (out / name).string().c_str(), verdicts[i].c_str());
  }
  return {};
}

Result<void> check_existing(const Options& options) {
  const std::string document = TRY(read_file(options.get("--document")));
  const std::string package = TRY(read_file(options.get("--package")));
  const std::string verdict = TRY(check_document(document, package, options));
  std::printf("%s: %s\n", options.get("--document").c_str(), verdict.c_str());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  const auto usable =
      options ? check_command_line(*options) : Result<void>(std::unexpected(options.error()));
  if (!usable) {
    std::fprintf(stderr, "tarvuno-release: %s\n%s", usable.error().message.c_str(), kUsage);
    return 2;
  }
  const Result<void> done =
      options->command == "document" ? write_documents(*options) : check_existing(*options);
  if (!done) {
    std::fprintf(stderr, "tarvuno-release: %s\n", done.error().message.c_str());
    return 1;
  }
  return 0;
}
