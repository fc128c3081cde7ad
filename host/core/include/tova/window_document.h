// The document a window is about to open, sent along with its page so that the page can
// show its first screen before it has asked for anything. The file is read ahead on a
// worker as soon as it is routed to its window; serving the page never waits for a disk.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <tova/window_state.h>

namespace tova {

// The largest file (bytes) whose text goes with the page. Larger texts go the usual way
// only, by `read_file_text`.
inline constexpr std::size_t kFirstDocumentLimit = 256 * 1024;

// {"path", "text"} of the file at `path`, as JSON text that may stand inside a script
// element of the page; nullopt when it is an HTML document, fails the restricted-path
// guard, cannot be read or decoded, or is larger than `limit`. Reads the disk.
std::optional<std::string> read_first_document_json(const std::string& path,
                                                    std::size_t limit = kFirstDocumentLimit);

// Reads ahead, by tasks given to `post`, every waiting file not read yet for its window;
// a result is kept only while the file still waits for that window.
void prepare_first_documents(WindowState& state,
                             const std::function<void(std::function<void()>)>& post,
                             std::size_t limit = kFirstDocumentLimit);

// The document read ahead for the window `label`, handed out once; nullopt when none is
// ready (never read here), or the window no longer waits for that file. Nothing else is
// taken: the window still takes its file and reads it through the commands.
std::optional<std::string> take_first_document_json(WindowState& state, const std::string& label);

// JSON text of `value` that may stand inside an HTML script element: every "<" is written
// \u003c, so nothing in it can end the element or open a comment. Invalid UTF-8 in a string
// becomes U+FFFD.
std::string json_for_script_element(const nlohmann::json& value);

}  // namespace tova
