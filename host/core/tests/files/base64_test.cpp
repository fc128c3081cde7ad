#include <random>

#include <gtest/gtest.h>

#include <tova/files/base64.h>

using namespace tova::files;

namespace {

TEST(Base64, DecodesCanonicalStandardBase64) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmFy", "foobar"},
      {"+/+/", "\xFB\xFF\xBF"},
      {"AAAA", "\0\0\0"s},
  };
  for (const auto& [text, bytes] : cases) {
    auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded.ok()) << text << ": " << decoded.error;
    EXPECT_EQ(*decoded, bytes) << text;
    EXPECT_EQ(base64_encode(bytes), text);
  }
}

TEST(Base64, RejectsEverythingButStrictStandardForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"Zg", "invalid length 2"},  // padding missing
      {"Zm8", "invalid length 3"},
      {"Zg=", "invalid length 3"},
      {"Zm9v\n", "invalid symbol byte 0x0A at offset 4"},
      {"Zm 9v", "invalid symbol byte 0x20 at offset 2"},
      {"Zm9v-_==", "invalid symbol '-' (0x2D) at offset 4"},  // URL-safe alphabet
      {"Zg==Zg==", "invalid padding at offset 2"},            // padding inside
      {"Z===", "invalid padding at offset 1"},
      {"====", "invalid padding at offset 0"},
      {"Zm=v", "invalid padding at offset 2"},
      {"Zh==", "invalid last symbol 'h' (0x68) at offset 1"},  // non-zero trailing bits
      {"Zm9=", "invalid last symbol '9' (0x39) at offset 2"},
      {"Zm9v\xC3\xA9", "invalid symbol byte 0xC3 at offset 4"},
  };
  for (const auto& [text, description] : cases) {
    auto decoded = base64_decode(text);
    EXPECT_FALSE(decoded.ok()) << text;
    EXPECT_EQ(decoded.error.rfind(description, 0), 0u) << text << " -> " << decoded.error;
  }
}

TEST(Base64, RoundTripsRandomBytes) {
  std::mt19937 rng(7);
  for (int len = 0; len < 300; ++len) {
    std::string bytes(len, '\0');
    for (char& c : bytes)
      c = static_cast<char>(rng());
    const std::string text = base64_encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    auto back = base64_decode(text);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(*back, bytes);
  }
}

}  // namespace
