// Compares our decoders with Node's TextDecoder, an independent implementation of the same
// standard. Where Node is known to stray from the standard, the bytes concerned are left out
// here and pinned to the standard's values in encoding_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "text/encoding.hpp"
#include "text/encoding_id.hpp"
#include "text/single_byte_tables.hpp"

namespace tarvuno::text {
namespace {

struct Probe {
  std::string label;
  std::string bytes;
};

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Runs the Node script over the probes; one output line per probe.
std::vector<std::string> ask_node(const std::vector<Probe>& probes) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("tarvuno-oracle-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  const auto input = dir / "in.txt";
  const auto output = dir / "out.txt";
  {
    std::ofstream file(input);
    for (const Probe& probe : probes) file << probe.label << '\t' << to_hex(probe.bytes) << '\n';
  }
  const std::string command =
      std::string("node ") + TARVUNO_ORACLE_SCRIPT + " " + input.string() + " " + output.string();
  std::vector<std::string> lines;
  if (std::system(command.c_str()) == 0) {
    std::ifstream file(output);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
  }
  std::filesystem::remove_all(dir);
  return lines;
}

bool node_available() {
  return std::system("node --version > /dev/null 2>&1") == 0;
}

// Bytes whose meaning in Node's decoder differs from the standard's index.
std::set<unsigned char> node_strays(EncodingId id) {
  switch (id) {
    case EncodingId::kWindows874:  // private-use code points for unassigned bytes
      return {0xDB, 0xDC, 0xDD, 0xDE, 0xFC, 0xFD, 0xFE, 0xFF};
    case EncodingId::kWindows1253:
      return {0xAA};
    case EncodingId::kWindows1255:
      return {0xCA};
    case EncodingId::kKoi8U:
      return {0xAE, 0xBE};
    case EncodingId::kIbm866:  // IBM's swap of three ASCII control codes
      return {0x1A, 0x1C, 0x7F};
    default:
      return {};
  }
}

bool node_lacks(EncodingId id) {
  return id == EncodingId::kReplacement || id == EncodingId::kXUserDefined ||
         id == EncodingId::kIso8859_16;
}

// Encodings Node supports with another decoder than the standard's: windows-1252 goes through
// a Latin-1 shortcut, and GBK through a table of its own instead of the gb18030 decoder.
bool node_strays_whole(EncodingId id) {
  return id == EncodingId::kWindows1252 || id == EncodingId::kGbk;
}

std::string random_bytes(std::mt19937& random, const std::set<unsigned char>& strays,
                         std::size_t max_length) {
  std::uniform_int_distribution<std::size_t> length(1, max_length);
  std::uniform_int_distribution<int> any(0, 255);
  std::uniform_int_distribution<int> high(0x80, 0xFF);
  std::bernoulli_distribution pick_high(0.6);
  std::string bytes;
  const std::size_t n = length(random);
  while (bytes.size() < n) {
    const auto byte = static_cast<unsigned char>(pick_high(random) ? high(random) : any(random));
    if (!strays.contains(byte)) bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

std::vector<std::string> probes_for(EncodingId id, std::mt19937& random) {
  const std::set<unsigned char> strays = node_strays(id);
  std::vector<std::string> inputs;
  for (int b = 0; b < 256; ++b) {
    if (!strays.contains(static_cast<unsigned char>(b)))
      inputs.emplace_back(1, static_cast<char>(b));
  }
  if (single_byte_table(id) == nullptr) {
    static constexpr unsigned char kTrails[] = {0x00, 0x0A, 0x1B, 0x24, 0x28, 0x30, 0x39, 0x40,
                                                0x41, 0x5C, 0x7E, 0x7F, 0x80, 0x81, 0x8E, 0x8F,
                                                0xA0, 0xA1, 0xAF, 0xC8, 0xDF, 0xE0, 0xFE, 0xFF};
    for (int lead = 0x80; lead < 256; ++lead) {
      for (const unsigned char trail : kTrails) {
        inputs.push_back({static_cast<char>(lead), static_cast<char>(trail)});
      }
    }
    for (int i = 0; i < 1500; ++i) inputs.push_back(random_bytes(random, strays, 12));
  } else {
    for (int i = 0; i < 200; ++i) inputs.push_back(random_bytes(random, strays, 40));
  }
  return inputs;
}

TEST(DecoderOracle, LabelsResolveLikeTextDecoder) {
  if (!node_available()) GTEST_SKIP() << "node is not installed";
  std::vector<Probe> probes;
  for (const LabelEntry& entry : all_labels()) probes.push_back({std::string(entry.label), ""});
  const std::vector<std::string> answers = ask_node(probes);
  ASSERT_EQ(answers.size(), probes.size());
  for (std::size_t i = 0; i < probes.size(); ++i) {
    const EncodingId id = all_labels()[i].id;
    if (node_lacks(id)) continue;
    EXPECT_EQ(answers[i], lower(canonical_name(id)) + "\t") << "label " << probes[i].label;
  }
}

TEST(DecoderOracle, DecodesLikeTextDecoder) {
  if (!node_available()) GTEST_SKIP() << "node is not installed";
  std::mt19937 random(20240611);
  std::vector<Probe> probes;
  for (int index = 0; index < kEncodingCount; ++index) {
    const auto id = static_cast<EncodingId>(index);
    if (node_lacks(id) || node_strays_whole(id)) continue;
    const std::string label = lower(canonical_name(id));
    for (std::string& bytes : probes_for(id, random)) probes.push_back({label, std::move(bytes)});
  }
  // Every other label of an encoding must reach the same decoder.
  for (const LabelEntry& entry : all_labels()) {
    if (!node_lacks(entry.id) && !node_strays_whole(entry.id))
      probes.push_back({std::string(entry.label), "\xE4\xA4\xB1\x41"});
  }

  const std::vector<std::string> answers = ask_node(probes);
  ASSERT_EQ(answers.size(), probes.size());
  int mismatches = 0;
  for (std::size_t i = 0; i < probes.size() && mismatches < 4000; ++i) {
    const Encoding encoding = *Encoding::for_label(probes[i].label);
    const std::string ours =
        lower(encoding.name()) + "\t" + to_hex(encoding.decode(probes[i].bytes));
    if (ours != answers[i]) {
      ++mismatches;
      ADD_FAILURE() << probes[i].label << " " << to_hex(probes[i].bytes) << ": ours " << ours
                    << ", node " << answers[i];
    }
  }
}

}  // namespace
}  // namespace tarvuno::text
