/*
 * Gives the updater tests temporary directories, whole-file reading and writing, Base64, and keys
 * and signatures made by running minisign. Keys and signatures are written to disk by the tool,
 * then read back and encoded as whole files, comment lines included. A tool that fails throws, so
 * no result is built from its leftovers.
 */
#include "support/minisign_tool.hpp"

#include <fstream>
#include <random>
#include <sstream>

#include "support/build_machine.hpp"

namespace tarvuno::updater::testing {

TempDir::TempDir() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("tarvuno-updater-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The overload with an error code reports failure without throwing, which matters because an
  // exception leaving a destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::filesystem::path& path, std::string_view contents) {
  // Binary mode keeps line ends as given on Windows, so the bytes on disk are exactly the
  // caller's.
  std::ofstream out(path, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  // Three bytes make four characters: "sig" becomes "c2ln".
  for (; i + 2 < bytes.size(); i += 3) {
    const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                   static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[n >> shift & 63];
  }
  // One or two bytes may be left; the missing ones count as zero bits and padding fills the group,
  // so "s" gives "cw==" and "si" gives "c2k=".
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

KeyPair build_test_key() {
  KeyPair key{TARVUNO_TEST_PUBLIC_KEY_FILE, TARVUNO_TEST_SECRET_KEY_FILE, TARVUNO_UPDATE_PUBKEY};
  return key;
}

KeyPair make_key(const std::filesystem::path& dir, const std::string& name) {
  KeyPair key{dir / (name + ".pub"), dir / (name + ".key"), {}};
  // -W makes the key without a password, which keeps the tool from waiting for input, and -f
  // replaces files of the same name.
  run_tool_or_throw("minisign", {"-G", "-W", "-f", "-p", build_machine_path(key.public_key), "-s",
                                 build_machine_path(key.secret_key)});
  key.public_key_base64 = base64_encode(read_file(key.public_key));
  return key;
}

std::string sign_file(const KeyPair& key, const std::filesystem::path& file, bool legacy,
                      const std::string& trusted_comment) {
  // The signature lands beside the file, with ".minisig" added to its full name.
  const std::filesystem::path signature = file.string() + ".minisig";
  std::vector<std::string> arguments = {"-S",
                                        "-s",
                                        build_machine_path(key.secret_key),
                                        "-m",
                                        build_machine_path(file),
                                        "-x",
                                        build_machine_path(signature),
                                        "-t",
                                        trusted_comment};
  if (legacy) arguments.push_back("-l");
  run_tool_or_throw("minisign", arguments);
  return base64_encode(read_file(signature));
}

}  // namespace tarvuno::updater::testing
