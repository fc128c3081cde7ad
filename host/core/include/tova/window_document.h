// The document a window is about to open, sent along with its page so that the page can
// show its first screen before it has asked for anything.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <tova/host_context.h>

namespace tova {

// The largest file (bytes) whose text goes with the page. Larger texts go the usual way
// only, by `read_file_text`.
inline constexpr std::size_t kFirstDocumentLimit = 256 * 1024;

// {"path", "text"} of the file waiting for the window `label`, as JSON text that may stand
// inside a script element of the page. Nothing is taken: the window still takes its file
// and reads it through the commands. nullopt when no file waits, the file is an HTML
// document, fails the restricted-path guard, cannot be read or decoded, or is larger than
// `limit`.
std::optional<std::string> first_document_json(HostContext& ctx, const std::string& label,
                                               std::size_t limit = kFirstDocumentLimit);

// JSON text of `value` that may stand inside an HTML script element: every "<" is written
// \u003c, so nothing in it can end the element or open a comment. Invalid UTF-8 in a string
// becomes U+FFFD.
std::string json_for_script_element(const nlohmann::json& value);

}  // namespace tova
