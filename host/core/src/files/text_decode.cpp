#include <cerrno>
#include <memory>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <tova/files/text_decode.h>
#include <tova/utf8.h>

#include "os_error.h"

namespace fs = std::filesystem;

namespace tova::files {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Converter names in ICU's alias table. "gb18030" is what the WHATWG "gbk"
// label decodes as; ibm-5348 is windows-1252 with the five bytes Microsoft
// leaves undefined (81 8D 8F 90 9D) mapped to the C1 controls, as WHATWG does.
constexpr const char* kGb18030 = "gb18030";
constexpr const char* kWindows1252 = "ibm-5348_P100-1997";
constexpr const char* kUtf16Le = "UTF-16LE";
constexpr const char* kUtf16Be = "UTF-16BE";

// ICU 72 carries the GB18030-2005 table, where 18 two-byte codes (A6D9-A6DF,
// A6EC, A6ED, A6F3, FE59, FE61, FE66, FE67, FE6D, FE7E, FE90, FEA0) decode to
// private-use code points. The WHATWG index now maps them to the vertical
// punctuation and CJK ideographs GB18030-2022 assigns. Each of these private
// code points comes from exactly one two-byte code, so replacing them in the
// decoded text remaps exactly those codes.
constexpr std::pair<char16_t, char16_t> kGb2022Remap[] = {
    {0xE78D, 0xFE10}, {0xE78E, 0xFE12}, {0xE78F, 0xFE11}, {0xE790, 0xFE13}, {0xE791, 0xFE14},
    {0xE792, 0xFE15}, {0xE793, 0xFE16}, {0xE794, 0xFE17}, {0xE795, 0xFE18}, {0xE796, 0xFE19},
    {0xE81E, 0x9FB4}, {0xE826, 0x9FB5}, {0xE82B, 0x9FB6}, {0xE82C, 0x9FB7}, {0xE832, 0x9FB8},
    {0xE843, 0x9FB9}, {0xE854, 0x9FBA}, {0xE864, 0x9FBB},
};

void remap_gb18030_2022(std::u16string& text) {
  for (char16_t& c : text) {
    if (c < 0xE78D || c > 0xE864) continue;
    for (const auto& [from, to] : kGb2022Remap) {
      if (c == from) {
        c = to;
        break;
      }
    }
  }
}

struct CallbackContext {
  bool lone_0x80_is_euro = false;
};

// Every unmappable or ill-formed sequence becomes one U+FFFD (ICU's own
// substitute writes U+001A for some multi-byte converters). The WHATWG gb18030
// decoder reads a lone 0x80 as the euro sign, which ICU's table lacks.
void substitute_callback(const void* context, UConverterToUnicodeArgs* args, const char* code_units,
                         int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  *err = U_ZERO_ERROR;
  const auto* ctx = static_cast<const CallbackContext*>(context);
  UChar out = kReplacement;
  if (ctx->lone_0x80_is_euro && length == 1 && static_cast<unsigned char>(code_units[0]) == 0x80) {
    out = 0x20AC;
  }
  ucnv_cbToUWriteUChars(args, &out, 1, 0, err);
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

std::u16string to_utf16(const char* converter_name, std::string_view bytes, bool euro) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(converter_name, &err));
  if (U_FAILURE(err)) {
    // The converters are part of ICU's built-in data; missing data is a broken install.
    throw std::runtime_error(std::string("ICU converter unavailable: ") + converter_name);
  }
  CallbackContext ctx{euro};
  ucnv_setToUCallBack(conv.get(), substitute_callback, &ctx, nullptr, nullptr, &err);

  std::u16string out;
  // Every input byte yields at most one UTF-16 unit (four-byte GB18030
  // sequences yield at most two), plus one for a substituted tail.
  out.resize(bytes.size() + 2);
  const char* source = bytes.data();
  const char* source_end = source + bytes.size();
  std::size_t written = 0;
  for (;;) {
    UChar* target = reinterpret_cast<UChar*>(out.data()) + written;
    UChar* target_end = reinterpret_cast<UChar*>(out.data()) + out.size();
    err = U_ZERO_ERROR;
    ucnv_toUnicode(conv.get(), &target, target_end, &source, source_end, nullptr, true, &err);
    written = target - reinterpret_cast<UChar*>(out.data());
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
    out.resize(out.size() * 2 + 16);
  }
  out.resize(written);
  return out;
}

std::string utf16_to_utf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size() * 3 / 2 + 16);
  const auto* s = reinterpret_cast<const UChar*>(text.data());
  const std::ptrdiff_t length = static_cast<std::ptrdiff_t>(text.size());
  std::ptrdiff_t i = 0;
  while (i < length) {
    UChar32 c;
    U16_NEXT(s, i, length, c);
    if (U_IS_SURROGATE(c)) c = kReplacement;
    char buf[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    out.append(buf, n);
  }
  return out;
}

std::string decode_with(const char* converter_name, std::string_view bytes, bool euro = false) {
  return utf16_to_utf8(to_utf16(converter_name, bytes, euro));
}

bool has_prefix(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string decode_text(std::string_view bytes) {
  if (has_prefix(bytes, "\xEF\xBB\xBF")) return to_valid_utf8(bytes.substr(3));
  if (has_prefix(bytes, "\xFF\xFE")) return decode_with(kUtf16Le, bytes.substr(2));
  if (has_prefix(bytes, "\xFE\xFF")) return decode_with(kUtf16Be, bytes.substr(2));
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::u16string gbk = to_utf16(kGb18030, bytes, /*euro=*/true);
  if (gbk.find(kReplacement) == std::u16string::npos) {
    remap_gb18030_2022(gbk);
    return utf16_to_utf8(gbk);
  }
  return decode_with(kWindows1252, bytes);
}

Result<std::string> read_all_bytes(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(detail::os_error_text(errno));
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(detail::os_error_text(err));
    }
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

Result<std::string> read_text_file(const fs::path& path) {
  auto bytes = read_all_bytes(path);
  if (!bytes) return fail(std::move(bytes.error));
  return decode_text(*bytes);
}

fs::path to_fs_path(std::string_view utf8) {
  // POSIX paths are byte strings and the page speaks UTF-8: take the bytes.
  return fs::path(std::string(utf8));
}

std::string path_text(const fs::path& path) {
  return to_valid_utf8(path.native());
}

}  // namespace tova::files
