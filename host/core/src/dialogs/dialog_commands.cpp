// The dialog commands run on a worker of the task runner: each shows its dialog through the
// dialog port, waits for the answer, then reads or writes the chosen file itself. Printing
// and the icon path are synchronous.
#include <tova/commands.h>
#include <tova/dialogs.h>
#include <tova/files/atomic_write.h>
#include <tova/files/host_folders.h>
#include <tova/files/text_decode.h>

using nlohmann::json;

namespace tova {

namespace {

constexpr std::string_view kUntitledBib = "references.bib";

// Shows an open dialog and answers the opened-file record {name, path, content} of the chosen
// file, read with encoding detection.
CommandResult pick_and_read(DialogPort* port, const FileDialogRequest& request,
                            std::string_view untitled) {
  auto chosen = dialogs::ask_dialog(port, request);
  if (!chosen) return CommandResult::failure(std::move(chosen.error));
  if (!*chosen) return CommandResult::success();
  const std::string& path = **chosen;
  const std::filesystem::path fs_path = files::to_fs_path(path);
  auto text = files::read_text_file(fs_path);
  if (!text) return CommandResult::failure("读取失败: " + text.error);
  std::string name = files::path_text(fs_path.filename());
  if (name.empty() || name == "." || name == "..") name = std::string(untitled);
  return CommandResult::success({{"name", name}, {"path", path}, {"content", std::move(*text)}});
}

}  // namespace

void register_dialog_commands(CommandTable& table, HostContext& ctx) {
  table.add("save_as", [&ctx](const Args& args, const Caller&) {
    auto chosen =
        dialogs::ask_dialog(ctx.dialogs, dialogs::save_as_request(args.opt_str("defaultName")));
    if (!chosen) return CommandResult::failure(std::move(chosen.error));
    if (!*chosen) return CommandResult::success();
    const std::string& path = **chosen;
    if (auto w = files::write_atomic(files::to_fs_path(path), args.str("content")); !w) {
      return CommandResult::failure("写入失败: " + w.error);
    }
    return CommandResult::success(path);
  });
  table.add("pick_save_path", [&ctx](const Args& args, const Caller&) {
    auto chosen = dialogs::ask_dialog(
        ctx.dialogs,
        dialogs::save_path_request(args.opt_str("defaultName"), args.opt_str("format")));
    if (!chosen) return CommandResult::failure(std::move(chosen.error));
    return text_or_null(*chosen);
  });
  table.add("pick_and_read", [&ctx](const Args&, const Caller&) {
    return pick_and_read(ctx.dialogs, dialogs::open_document_request(), dialogs::kUntitledMarkdown);
  });
  table.add("pick_and_read_bib", [&ctx](const Args&, const Caller&) {
    return pick_and_read(ctx.dialogs, dialogs::open_bibtex_request(), kUntitledBib);
  });
  table.add("pick_folder", [&ctx](const Args&, const Caller&) {
    auto chosen = dialogs::ask_dialog(ctx.dialogs, dialogs::folder_request());
    if (!chosen) return CommandResult::failure(std::move(chosen.error));
    return text_or_null(*chosen);
  });
  table.add("print_webview", [&ctx](const Args&, const Caller& caller) {
    if (ctx.dialogs == nullptr) {
      return CommandResult::failure("打印失败: " + std::string(dialogs::kChannelClosed));
    }
    if (Status printed = ctx.dialogs->print_window(caller.label); !printed) {
      return CommandResult::failure("打印失败: " + printed.error);
    }
    return CommandResult::success();
  });
  table.add("app_icon_path", [](const Args&, const Caller&) {
    auto path = dialogs::install_app_icon(files::host_folders_from_environment().app_data);
    if (!path) return CommandResult::failure(std::move(path.error));
    return CommandResult::success(std::move(*path));
  });
}

}  // namespace tova
