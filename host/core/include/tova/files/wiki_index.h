// The vault index of wikilinks and the resolution of ordinary document links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <tova/result.h>

namespace tova::wiki {

struct Wikilink {
  std::string target;                // trimmed, heading part kept
  std::optional<std::string> alias;  // text after the first "|", trimmed; none when empty
  bool operator==(const Wikilink&) const = default;
};

struct IndexedFile {
  std::string path;  // relative to the root, "/"-joined
  std::int64_t mtime = 0;
};

struct IndexedLink {
  std::string src;
  std::string target;
  std::optional<std::string> alias;
};

struct WikiIndex {
  std::vector<IndexedFile> files;
  std::vector<IndexedLink> links;
};

// JSON form: {files:[{path,mtime}], links:[{src,target,alias}]}.
void to_json(nlohmann::json& out, const WikiIndex& index);

// The wikilinks of a Markdown text, in text order. Works on Unicode scalar
// values; ill-formed UTF-8 counts as U+FFFD.
std::vector<Wikilink> extract_wikilinks(std::string_view text);

// Walks `root` synchronously (blocking: run it off the UI thread) and reads
// every Markdown file. Fails only with "不是目录: " + root.
Result<WikiIndex> scan_wiki_index(const std::string& root);

// The canonical absolute path of the existing regular file an ordinary link
// names, or nullopt. Never fails.
std::optional<std::string> resolve_doc_link(const std::string& base_dir, const std::string& href);

}  // namespace tova::wiki
