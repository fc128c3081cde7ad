#include <gtest/gtest.h>

#include <tova/files/wiki_index.h>

using tova::wiki::extract_wikilinks;
using tova::wiki::Wikilink;

namespace tova::wiki {
void PrintTo(const Wikilink& l, std::ostream* os) {
  *os << "[[" << l.target << (l.alias ? "|" + *l.alias : "") << "]]";
}
}  // namespace tova::wiki

namespace {

Wikilink link(std::string target, std::optional<std::string> alias = std::nullopt) {
  return Wikilink{std::move(target), std::move(alias)};
}

struct ExtractCase {
  const char* label;
  std::string text;
  std::vector<Wikilink> links;
};

TEST(ExtractWikilinks, FollowsTheScanRules) {
  const std::vector<ExtractCase> cases = {
      {"the five constructs",
       "[[b]] ![[img.png]] \\[[x]] [[[y]]] [[c|Cee]]",
       {link("b"), link("c", "Cee")}},
      {"same-document heading", "[[#heading]] and [[#h|x]]", {}},
      {"blank target", "[[ ]] [[|alias]] [[  |a]]", {}},
      {"page with heading and alias", "[[page#heading|text]]", {link("page#heading", "text")}},
      {"markdown link with double brackets", "[[name]](target)", {}},
      {"space before the parenthesis", "[[name]] (target)", {link("name")}},
      {"closing pair on the next line", "[[a\nb]] [[c]]", {link("c")}},
      {"resumes two characters after the opener", "[[a\n[[b]]", {link("b")}},
      {"only the first bar splits", "[[a|b|c]]", {link("a", "b|c")}},
      {"empty alias is none", "[[a|]] [[b|   ]]", {link("a"), link("b")}},
      {"trimmed, Unicode white space too",
       "[[\u3000 术语表 \t|\u00A0入口\u2003]]",
       {link("术语表", "入口")}},
      {"single bracket inside is content", "[[a]b]]", {link("a]b")}},
      {"opening bracket inside fails", "[[a[b]]", {}},
      {"adjacent links both count", "[[a]][[b]]", {link("a"), link("b")}},
      {"link at the very start and end", "[[a]]x[[b]]", {link("a"), link("b")}},
      {"unterminated at end of text", "text [[never", {}},
      {"lone pair at end", "x [[", {}},
      {"just a closing bracket", "[[a]", {}},
      {"inside inline code still counts", "`[[code]]`", {link("code")}},
      {"escaped inside code does not", "`\\[[code]]`", {}},
      {"non-ASCII before the opener", "中[[页]]", {link("页")}},
      {"heading inside target", "[[a#b]]", {link("a#b")}},
      {"ill-formed UTF-8 survives as U+FFFD", "[[a\xFF]]", {link("a\uFFFD")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extract_wikilinks(c.text), c.links) << c.label;
  }
}

TEST(ExtractWikilinks, ScalesLinearlyOnPathologicalInput) {
  // Openers that never close: each scan stops at the next "[", so the whole
  // text is still visited a bounded number of times.
  std::string text;
  for (int i = 0; i < 200000; ++i)
    text += "[[x";
  EXPECT_TRUE(extract_wikilinks(text).empty());
}

}  // namespace
