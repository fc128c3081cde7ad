// The one-time tokens that hand large texts to the page, and read_file_text.
#include <set>

#include <gtest/gtest.h>

#include <tova/files/file_commands.h>
#include <tova/files/text_tokens.h>

#include "files/test_support.h"

namespace fs = std::filesystem;
using namespace tova::files;
using nlohmann::json;
using tova::test::ScopedEnv;
using tova::test::TempDir;

namespace {

const fs::path kFixtures = TOVA_ENCODING_FIXTURES;

// A clock the test moves by hand.
struct ManualClock {
  TextTokens::Clock::time_point now{};
  std::function<TextTokens::Clock::time_point()> fn() {
    return [this] { return now; };
  }
};

TEST(TextTokens, HandsATextOutOnceUnderAnUnguessableToken) {
  TextTokens tokens;
  std::set<std::string> seen;
  for (int i = 0; i < 6; ++i) {
    auto token = tokens.hold("text " + std::to_string(i));
    ASSERT_TRUE(token.ok()) << token.error;
    EXPECT_TRUE(TextTokens::looks_like_token(*token)) << *token;
    EXPECT_TRUE(seen.insert(*token).second) << "token repeated: " << *token;
  }
  const std::string token = *seen.begin();
  const auto first = tokens.take(token);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->rfind("text ", 0), 0u);
  EXPECT_FALSE(tokens.take(token).has_value()) << "a token must serve one fetch only";
  EXPECT_EQ(tokens.held(), 5u);

  // Unknown tokens, and a known one changed in one digit or in letter case, get nothing.
  const std::string other = *std::next(seen.begin());
  std::string changed = other;
  changed.back() = changed.back() == '0' ? '1' : '0';
  std::string upper = other;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& wrong :
       {std::string(), std::string(64, '0'), changed, upper, other.substr(0, 63), other + "0"}) {
    EXPECT_FALSE(tokens.take(wrong).has_value()) << wrong;
  }
  EXPECT_TRUE(tokens.take(other).has_value()) << "wrong guesses must not spend the real token";
}

TEST(TextTokens, DropsTextsNotFetchedInTimeAndKeepsFewAtOnce) {
  ManualClock clock;
  TextTokens tokens(clock.fn(), std::chrono::seconds(30));
  const std::string early = *tokens.hold("early").value;
  clock.now += std::chrono::seconds(20);
  const std::string later = *tokens.hold("later").value;
  clock.now += std::chrono::seconds(10);  // the first has now lived its 30 seconds
  EXPECT_FALSE(tokens.take(early).has_value());
  EXPECT_EQ(tokens.take(later), std::optional<std::string>("later"));

  for (std::size_t i = 0; i < TextTokens::kMaxHeld + 3; ++i) {
    ASSERT_TRUE(tokens.hold(std::string(1000, 'x')).ok());
    clock.now += std::chrono::milliseconds(1);
  }
  EXPECT_EQ(tokens.held(), TextTokens::kMaxHeld);
}

TEST(TextTokens, LooksLikeTokenAcceptsOnlyTheIssuedShape) {
  EXPECT_TRUE(TextTokens::looks_like_token(std::string(64, 'a')));
  for (const std::string& bad :
       {std::string(), std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'g'),
        std::string(64, 'A'), std::string(62, 'a') + "/.", std::string(63, 'a') + '\0'}) {
    EXPECT_FALSE(TextTokens::looks_like_token(bad)) << bad;
  }
}

TEST(ReadFileText, SmallTextsInlineLargeOnesByTokenWithTheSameDecoding) {
  TextTokens tokens;
  // GBK without a mark: the same decoding as read_file_at, whichever road the text takes.
  const std::string gbk = (kFixtures / "gbk-chinese.md").string();
  const json expected = *read_file_at(gbk);
  auto inline_answer = read_file_text(tokens, gbk);
  ASSERT_TRUE(inline_answer.ok()) << inline_answer.error;
  EXPECT_EQ(*inline_answer, (json{{"text", expected}}));
  EXPECT_EQ(tokens.held(), 0u);

  auto by_token = read_file_text(tokens, gbk, 1);
  ASSERT_TRUE(by_token.ok()) << by_token.error;
  ASSERT_TRUE(by_token->contains("token"));
  EXPECT_FALSE(by_token->contains("text"));
  EXPECT_EQ((*by_token)["bytes"], expected.get<std::string>().size());
  EXPECT_EQ(tokens.take((*by_token)["token"].get<std::string>()),
            std::optional<std::string>(expected.get<std::string>()));
}

TEST(ReadFileText, RefusesWhatReadFileAtRefusesAndKeepsNothing) {
  TempDir home;
  ScopedEnv env("HOME", home.str());
  const std::string secret = home.file(".ssh/id_rsa", std::string(300 * 1024, 'k'));
  TextTokens tokens;
  const std::string missing = home.str("missing.md");
  for (const std::string& path : {secret, missing, home.str(".ssh/../.ssh/id_rsa")}) {
    auto answer = read_file_text(tokens, path, 1);
    EXPECT_FALSE(answer.ok()) << path;
    EXPECT_EQ(answer.error, read_file_at(path).error) << path;
  }
  EXPECT_EQ(read_file_text(tokens, secret).error, "拒绝访问受限路径: " + secret);
  EXPECT_EQ(tokens.held(), 0u);
}

}  // namespace
