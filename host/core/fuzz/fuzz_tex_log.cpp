// The engine's log comes from whatever a document makes TeX print: the parser must take any
// bytes, answer valid UTF-8, and keep the excerpt within its bound.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <tova/tex/tex_log.h>
#include <tova/utf8.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const tova::tex::TexError& error : tova::tex::parse_tex_log(input, "main.tex")) {
    if (error.line < 0 || !tova::is_valid_utf8(error.message) ||
        !tova::is_valid_utf8(error.context)) {
      std::abort();
    }
  }
  const std::string excerpt = tova::tex::log_excerpt(input, 200);
  if (excerpt.size() > 200 || !tova::is_valid_utf8(excerpt)) std::abort();
  return 0;
}
