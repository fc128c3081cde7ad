#include <gtest/gtest.h>

#include <tova/ai/text.h>
#include <tova/utf8.h>

namespace tova::ai {
namespace {

TEST(AiText, LossyConversionReplacesEachMaximalSubpart) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"中文 ok", "中文 ok"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      // A truncated three-byte sequence is one replacement, not two.
      {"a\xE4\xB8"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      // A lone continuation byte, an overlong form and a surrogate each count per byte.
      {"\x80", "\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.in), c.out) << c.in;
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(AiText, PrefixCountsCharactersNotBytes) {
  EXPECT_EQ(utf8_prefix("中文字符", 2), "中文");
  EXPECT_EQ(utf8_prefix("a😀b", 2), "a😀");
  EXPECT_EQ(utf8_prefix("short", 500), "short");
  EXPECT_EQ(utf8_prefix("", 3), "");
  EXPECT_EQ(utf8_prefix("abc", 0), "");
}

TEST(AiText, TrimRemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space("  \t\r\n x y \n"), "x y");
  EXPECT_EQ(trim_white_space("\u3000\u00A0key\u2003\u2029"), "key");
  EXPECT_EQ(trim_white_space(" \u200B "), "\u200B");  // zero-width space is not white space
  EXPECT_EQ(trim_white_space("   "), "");
  EXPECT_EQ(trim_white_space(""), "");
  EXPECT_EQ(trim_white_space("中 "), "中");
  EXPECT_EQ(trim_white_space(" \xFF "), "\xFF");  // ill-formed bytes stay
}

TEST(AiText, StatusTextUsesTheRegisteredPhrase) {
  EXPECT_EQ(status_text(401), "401 Unauthorized");
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(429), "429 Too Many Requests");
  EXPECT_EQ(status_text(500), "500 Internal Server Error");
  EXPECT_EQ(status_text(503), "503 Service Unavailable");
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
}

}  // namespace
}  // namespace tova::ai
