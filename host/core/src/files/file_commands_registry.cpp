// The file service's commands in the command table. The file commands and
// `resolve_doc_link` are synchronous; `scan_wiki_index` is asynchronous, so its
// walk of the vault runs on a worker of the task runner, off the UI thread.
#include <tova/commands.h>
#include <tova/files/file_commands.h>
#include <tova/files/host_folders.h>
#include <tova/files/text_tokens.h>
#include <tova/files/wiki_index.h>

using nlohmann::json;

namespace tova {

namespace {

using OnePath = files::JsonResult (*)(const std::string&);
using TwoPaths = files::JsonResult (*)(const std::string&, const std::string&);
using Folders = files::JsonResult (*)(const files::HostFolders&);

void add_one_path(CommandTable& table, std::string_view name, std::string_view key, OnePath fn) {
  table.add(name, [key, fn](const Args& args, const Caller&) { return fn(args.str(key)); });
}

void add_two_paths(CommandTable& table, std::string_view name, std::string_view first,
                   std::string_view second, TwoPaths fn) {
  table.add(name, [first, second, fn](const Args& args, const Caller&) {
    return fn(args.str(first), args.str(second));
  });
}

// The host folders follow the environment of each call, like the guard.
void add_host_folder(CommandTable& table, std::string_view name, Folders fn) {
  table.add(name, [fn](const Args&, const Caller&) {
    return fn(files::host_folders_from_environment());
  });
}

}  // namespace

void register_file_commands(CommandTable& table, HostContext& ctx) {
  add_one_path(table, "read_file_at", "path", files::read_file_at);
  table.add("read_file_text", [&ctx](const Args& args, const Caller&) {
    return files::read_file_text(ctx.text_tokens, args.str("path"));
  });
  add_two_paths(table, "write_file_at", "path", "content", files::write_file_at);
  add_two_paths(table, "write_bytes_at", "path", "data", files::write_bytes_at);
  add_one_path(table, "read_image_data_url", "path", files::read_image_data_url);
  add_one_path(table, "list_dir", "dir", files::list_dir);
  add_one_path(table, "path_exists", "path", files::path_exists);
  add_one_path(table, "file_mtime", "path", files::file_mtime);
  add_two_paths(table, "copy_file", "from", "to", files::copy_file);
  add_two_paths(table, "copy_dir", "from", "to", files::copy_dir);
  add_two_paths(table, "move_dir", "from", "to", files::move_dir);
  add_one_path(table, "remove_dir", "path", files::remove_dir);
  add_host_folder(table, "draft_images_base", files::draft_images_base);
  add_host_folder(table, "create_wiki_example", files::create_wiki_example);

  table.add("scan_wiki_index", [](const Args& args, const Caller&) {
    auto index = wiki::scan_wiki_index(args.str("root"));
    if (!index) return CommandResult::failure(std::move(index.error));
    return CommandResult::success(json(*index));
  });
  table.add("resolve_doc_link", [](const Args& args, const Caller&) {
    return text_or_null(wiki::resolve_doc_link(args.str("baseDir"), args.str("href")));
  });
}

}  // namespace tova
