// The file commands of the bridge. Paths arrive as the page sent them (UTF-8
// text); answers are JSON values; failures are one user-facing string with a
// fixed prefix. Guarded commands run guard_path before anything else.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <tova/files/host_folders.h>
#include <tova/result.h>

namespace tova::files {

// The same type as the command table's CommandResult: the handlers answer it as it is.
using JsonResult = Result<nlohmann::json>;

// Guarded: `path`. Answers the decoded text. "读取失败: " + error text.
JsonResult read_file_at(const std::string& path);
// Guarded: `path` (as a tree when it names an existing folder). write_atomic of the
// UTF-8 content; null. "写入失败: " + error text.
JsonResult write_file_at(const std::string& path, const std::string& content);
// Guarded: `path` (as a tree when it names an existing folder). Strict Base64
// ("解码失败: "), parent folders created, the guard run again, then write_atomic
// ("写入失败: "); null.
JsonResult write_bytes_at(const std::string& path, const std::string& data);

// Folders first, then .md/.markdown/.html/.htm files, each sorted by UTF-8
// bytes; hidden entries and target/__pycache__/node_modules folders left out, and so is
// an entry that cannot be read (a link leading nowhere), the listing going on past it.
JsonResult list_dir(const std::string& dir);
// Never fail.
JsonResult path_exists(const std::string& path);  // boolean
JsonResult file_mtime(const std::string& path);   // integer seconds or null

// Guarded: `from`, then `to`, each as a whole tree (a folder holding a restricted place
// is refused too). A missing `from` answers null. The recursive copy refuses a link in
// the source that leads into or above a restricted place, and a destination that does.
JsonResult move_dir(const std::string& from, const std::string& to);
JsonResult copy_dir(const std::string& from, const std::string& to);
// Guarded: `from`, then `to` (as a tree when it names an existing folder).
JsonResult copy_file(const std::string& from, const std::string& to);
// Guarded: `path`, as a whole tree. A missing path answers null; a file fails.
JsonResult remove_dir(const std::string& path);

// "data:<media type>;base64,..." chosen by signature, then by extension.
JsonResult read_image_data_url(const std::string& path);

// Create and answer the draft-image folder / the example vault.
JsonResult draft_images_base(const HostFolders& folders);
JsonResult create_wiki_example(const HostFolders& folders);

// Last modification in whole seconds since 1970 (symbolic links followed);
// nullopt when unreadable or before 1970.
std::optional<std::int64_t> mtime_seconds(const std::filesystem::path& path);

// Entries both the document listing and the vault walk leave out: hidden names and the
// build and dependency folders "target", "__pycache__", "node_modules".
bool is_skipped_entry(const std::string& name);

// Whether the name, lower-cased, ends with one of `suffixes`.
bool has_suffix(const std::string& name, std::initializer_list<std::string_view> suffixes);

// Whether something exists at `path`, symbolic links followed.
bool exists_followed(const std::filesystem::path& path);

// Media type for image bytes by signature, or "" when none matches.
std::string sniff_image_type(std::string_view bytes);

}  // namespace tova::files
