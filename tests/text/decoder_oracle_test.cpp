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
    case EncodingId::kShiftJis:  // the same swap, and 0x80 read as an error
      return {0x1A, 0x1C, 0x7F, 0x80};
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

// Characters of the standard's index that Node's table lacks: its Big5 has neither the Hong Kong
// additions nor the control pictures at A3C0..A3E0, and its EUC-KR neither the Unified Hangul
// extension nor the euro and registered signs added to KS X 1001 in 1998.
bool node_lacks_pair(EncodingId id, int lead, int trail) {
  const std::set<unsigned char> strays = node_strays(id);
  if (strays.contains(static_cast<unsigned char>(lead)) ||
      strays.contains(static_cast<unsigned char>(trail))) {
    return true;
  }
  const int bytes = lead << 8 | trail;
  if (id == EncodingId::kBig5) {
    return lead < 0xA1 || (bytes >= 0xA3C0 && bytes <= 0xA3E0) ||
           (bytes >= 0xC6A1 && bytes < 0xC940) || bytes >= 0xF9D6;
  }
  if (id == EncodingId::kEucKr) {
    return lead < 0xA1 || trail < 0xA1 || bytes == 0xA2E6 || bytes == 0xA2E7;
  }
  return false;
}

bool decodes_cleanly(EncodingId id, std::string_view bytes) {
  const std::string text = Encoding::for_label(canonical_name(id))->decode(bytes);
  return text.find("\xEF\xBF\xBD") == std::string::npos;
}

// The longer sequences: EUC-JP's JIS X 0212 characters behind 0x8F, and gb18030's four-byte
// sequences for the whole rest of the BMP.
std::vector<std::string> long_sequences(EncodingId id) {
  std::vector<std::string> sequences;
  if (id == EncodingId::kEucJp) {
    for (int lead = 0xA1; lead <= 0xFE; ++lead) {
      for (int trail = 0xA1; trail <= 0xFE; ++trail)
        sequences.push_back({'\x8F', static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  if (id == EncodingId::kGb18030) {
    for (unsigned pointer = 0; pointer <= 39419; ++pointer) {
      sequences.push_back(
          {static_cast<char>(pointer / 12600 + 0x81), static_cast<char>(pointer / 1260 % 10 + 0x30),
           static_cast<char>(pointer / 10 % 126 + 0x81), static_cast<char>(pointer % 10 + 0x30)});
    }
  }
  return sequences;
}

// Every character a multi-byte encoding maps (as we read the index), each alone and in random
// runs with ASCII between them. Malformed input is left out: Node reads it with ICU's rules,
// which resynchronise differently from the standard's decoders.
std::vector<std::string> multi_byte_probes(EncodingId id, std::mt19937& random) {
  std::vector<std::string> characters;
  const bool escaped = id == EncodingId::kIso2022Jp;
  for (int lead = escaped ? 0x21 : 0x80; lead <= (escaped ? 0x7E : 0xFF); ++lead) {
    for (int trail = 0x21; trail <= (escaped ? 0x7E : 0xFF); ++trail) {
      std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
      if (escaped) pair = "\x1B$B" + pair + "\x1B(B";
      if (!node_lacks_pair(id, lead, trail) && decodes_cleanly(id, pair))
        characters.push_back(std::move(pair));
    }
  }
  for (std::string& sequence : long_sequences(id)) {
    if (decodes_cleanly(id, sequence)) characters.push_back(std::move(sequence));
  }
  std::vector<std::string> inputs = characters;
  std::uniform_int_distribution<std::size_t> pick(0, characters.size() - 1);
  std::uniform_int_distribution<int> ascii('0', 'z');
  for (int i = 0; i < 300; ++i) {
    std::string text;
    for (int k = 0; k < 8; ++k) text += characters[pick(random)] + static_cast<char>(ascii(random));
    inputs.push_back(std::move(text));
  }
  return inputs;
}

std::vector<std::string> probes_for(EncodingId id, std::mt19937& random) {
  if (single_byte_table(id) == nullptr && id != EncodingId::kUtf8 && id != EncodingId::kUtf16Be &&
      id != EncodingId::kUtf16Le) {
    return multi_byte_probes(id, random);
  }
  const std::set<unsigned char> strays = node_strays(id);
  std::vector<std::string> inputs;
  for (int b = 0; b < 256; ++b) {
    if (!strays.contains(static_cast<unsigned char>(b)))
      inputs.emplace_back(1, static_cast<char>(b));
  }
  for (int i = 0; i < 300; ++i) inputs.push_back(random_bytes(random, strays, 40));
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
      probes.push_back({std::string(entry.label), "\xB0\xA1\xB0\xA2\x41"});
  }

  const std::vector<std::string> answers = ask_node(probes);
  ASSERT_EQ(answers.size(), probes.size());
  int mismatches = 0;
  for (std::size_t i = 0; i < probes.size() && mismatches < 40; ++i) {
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
