#pragma once

#include <string>
#include <string_view>

namespace tarvuno::text {

// The standard's East Asian decoders, to UTF-8, with U+FFFD for every error. GBK decodes
// with the gb18030 decoder.
std::string decode_gb18030(std::string_view bytes);
std::string decode_big5(std::string_view bytes);
std::string decode_euc_jp(std::string_view bytes);
std::string decode_iso_2022_jp(std::string_view bytes);
std::string decode_shift_jis(std::string_view bytes);
std::string decode_euc_kr(std::string_view bytes);

}  // namespace tarvuno::text
