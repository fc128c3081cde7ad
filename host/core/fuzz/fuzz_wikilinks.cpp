// Extraction never fails, and every link it reports is well-formed: a
// non-empty trimmed target without a leading "#" or a line break, and text
// that occurs in the input.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <tova/files/text_decode.h>
#include <tova/files/wiki_index.h>
#include <tova/utf8.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string text = tova::to_valid_utf8(input);
  for (const auto& link : tova::wiki::extract_wikilinks(input)) {
    if (link.target.empty() || link.target.front() == '#') std::abort();
    if (link.target.find_first_of("\n[") != std::string::npos) std::abort();
    if (link.target.find('|') != std::string::npos) std::abort();
    if (tova::trim_white_space(link.target) != link.target) std::abort();
    if (text.find(link.target) == std::string::npos) std::abort();
    if (!tova::is_valid_utf8(link.target)) std::abort();
    if (link.alias) {
      if (link.alias->empty() || tova::trim_white_space(*link.alias) != *link.alias) std::abort();
      if (text.find(*link.alias) == std::string::npos) std::abort();
    }
  }
  return 0;
}
