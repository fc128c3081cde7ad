// Wikilink extraction for the vault index.
//
// The delimiters ("[", "]", "|", "!", "\", "(", line feed) are ASCII, and in
// UTF-8 an ASCII byte never occurs inside a multi-byte character, so scanning
// bytes visits exactly the positions a scan over characters would.

#include <tova/files/wiki_index.h>
#include <tova/utf8.h>

namespace tova::wiki {

std::vector<Wikilink> extract_wikilinks(std::string_view input) {
  std::string repaired;
  if (!is_valid_utf8(input)) {
    repaired = to_valid_utf8(input);
    input = repaired;
  }
  const std::string_view t = input;
  const std::size_t n = t.size();
  std::vector<Wikilink> links;
  std::size_t p = 0;
  while (p + 1 < n) {
    if (t[p] != '[' || t[p + 1] != '[') {
      ++p;
      continue;
    }
    if (p > 0 && (t[p - 1] == '!' || t[p - 1] == '[' || t[p - 1] == '\\')) {
      p += 2;  // an embed, an escaped pair or a third bracket
      continue;
    }
    std::size_t q = p + 2;
    bool closed = false;
    for (; q < n; ++q) {
      const char c = t[q];
      if (c == '\n' || c == '[') break;
      if (c == ']' && q + 1 < n && t[q + 1] == ']') {
        closed = true;
        break;
      }
    }
    if (!closed) {
      p += 2;
      continue;
    }
    const std::string_view inner = t.substr(p + 2, q - (p + 2));
    p = q + 2;
    if (p < n && t[p] == '(') continue;  // [[text]](url) is a Markdown link

    Wikilink link;
    if (const std::size_t bar = inner.find('|'); bar == std::string_view::npos) {
      link.target = std::string(trim_white_space(inner));
    } else {
      link.target = std::string(trim_white_space(inner.substr(0, bar)));
      std::string alias = std::string(trim_white_space(inner.substr(bar + 1)));
      if (!alias.empty()) link.alias = std::move(alias);
    }
    if (link.target.empty() || link.target.front() == '#') continue;
    links.push_back(std::move(link));
  }
  return links;
}

}  // namespace tova::wiki
