#include <gtest/gtest.h>

#include <tova/files/text_decode.h>

#include "files/test_support.h"

namespace fs = std::filesystem;
using namespace tova::files;

namespace {

const fs::path kFixtures = TOVA_ENCODING_FIXTURES;

TEST(ReadTextFile, DecodesEveryFixtureToTheSameText) {
  const std::string chinese = tova::test::read_file(kFixtures / "utf8-plain.md");
  ASSERT_NE(chinese.find("中文标题"), std::string::npos);
  for (const char* name :
       {"utf8-plain.md", "utf8-bom.md", "utf16le-bom.md", "utf16be-bom.md", "gbk-chinese.md"}) {
    auto text = read_text_file(kFixtures / name);
    ASSERT_TRUE(text.ok()) << name << ": " << text.error;
    EXPECT_EQ(*text, chinese) << name;
  }
  auto latin = read_text_file(kFixtures / "windows1252-not-gbk.txt");
  ASSERT_TRUE(latin.ok());
  EXPECT_EQ(*latin, "Café naïve — déjà vu, 5 €, «guillemets»\n");
}

TEST(ReadTextFile, ReportsTheSystemErrorText) {
  tova::test::TempDir tmp;
  EXPECT_EQ(read_text_file(tmp / "missing.md").error, tova::test::os_text(ENOENT));
  EXPECT_EQ(read_text_file(tmp.path()).error, tova::test::os_text(EISDIR));
}

struct DecodeCase {
  const char* label;
  std::string bytes;
  std::string text;
};

TEST(DecodeText, ChoosesTheDecodingByContent) {
  using namespace std::string_literals;
  const std::vector<DecodeCase> cases = {
      {"empty", "", ""},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", ""},
      {"UTF-16LE mark alone", "\xFF\xFE", ""},
      {"UTF-16BE mark alone", "\xFE\xFF", ""},
      {"UTF-8 mark, mark dropped", "\xEF\xBB\xBF# a", "# a"},
      {"UTF-8 mark, invalid byte replaced",
       "\xEF\xBB\xBF"
       "a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"UTF-8 mark, maximal subparts", "\xEF\xBB\xBF\xF0\x80\x80|\xE2\x82",
       "\uFFFD\uFFFD\uFFFD|\uFFFD"},
      {"UTF-8 mark, encoded surrogate", "\xEF\xBB\xBF\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"UTF-16LE text",
       "\xFF\xFE"
       "A\0\x2D\x4E"s,
       "A中"},
      {"UTF-16LE surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\U0001F600"},
      {"UTF-16LE unpaired surrogate",
       "\xFF\xFE"
       "A\0\x00\xD8"
       "B\0"s,
       "A\uFFFD"
       "B"},
      {"UTF-16LE odd trailing byte",
       "\xFF\xFE"
       "A\0B"s,
       "A\uFFFD"},
      {"UTF-16BE text", "\xFE\xFF\0A\x4E\x2D"s, "A中"},
      {"plain UTF-8 kept as is", "héllo 中文 \uFFFD", "héllo 中文 \uFFFD"},
      {"NUL bytes are valid UTF-8", "a\0b"s, "a\0b"s},
      {"GBK Chinese", "\xD6\xD0\xCE\xC4", "中文"},
      {"GBK is GB18030: middle dot and em dash", "\xA1\xA4\xA1\xAA", "\u00B7\u2014"},
      {"GBK four-byte sequence", "\x81\x30\x81\x30", "\u0080"},
      {"GBK lone 0x80 is the euro sign", "\x80", "€"},
      {"GBK pointer 7457", "\x81\x35\xF4\x37", "\uE7C7"},
      {"GBK codes GB18030-2022 took out of private use",
       "\xA6\xD9\xA6\xDA\xA6\xDB\xA6\xF3\xFE\x59\xFE\xA0", "\uFE10\uFE12\uFE11\uFE19\u9FB4\u9FBB"},
      {"their four-byte forms", "\x82\x35\x90\x37\x84\x31\x82\x36", "\u9FB4\uFE10"},
      {"private-use codes that stay", "\xAA\xA1\xFE\x51", "\uE000\uE816"},
      {"invalid GBK falls back to windows-1252", "caf\xE9", "café"},
      {"0xFF is never GBK",
       "\xFF"
       "abc",
       "ÿabc"},
      {"GBK that decodes to U+FFFD falls back", "\x84\x31\xA4\x37", "„1¤7"},
      {"truncated GBK falls back", "\xD6\xD0\xCE", "ÖÐÎ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_text(c.bytes), c.text) << c.label;
  }
}

// The windows-1252 reading must be WHATWG's: the five bytes Microsoft leaves
// undefined become C1 controls. A leading 0xFF makes the GBK reading fail.
TEST(DecodeText, Windows1252HighRowMatchesWhatwg) {
  const char32_t whatwg[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
  };
  for (int b = 0x80; b <= 0x9F; ++b) {
    const std::string bytes = {'\xFF', static_cast<char>(b)};
    std::u32string expected = {U'ÿ', whatwg[b - 0x80]};
    std::string expected_utf8;
    for (char32_t c : expected) {
      if (c < 0x80)
        expected_utf8 += static_cast<char>(c);
      else if (c < 0x800)
        expected_utf8 += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 63))};
      else
        expected_utf8 +=
            {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 63)),
             static_cast<char>(0x80 | (c & 63))};
    }
    EXPECT_EQ(decode_text(bytes), expected_utf8) << "byte 0x" << std::hex << b;
  }
  // Latin-1 letters map to themselves.
  EXPECT_EQ(decode_text("\xFF\xA0\xE9\xFE"), "ÿ\u00A0éþ");
}

}  // namespace
