// The dialog commands' own logic: which dialog each command asks for, the wait of a
// command's worker for the dialog's answer, and the application icon file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tova/dialog_port.h>
#include <tova/result.h>

namespace tova::dialogs {

// The failure of a dialog that delivered no result at all.
inline constexpr std::string_view kChannelClosed = "channel closed";
// The name a save dialog proposes when the page gives none, and the open dialog's fallback.
inline constexpr std::string_view kUntitledMarkdown = "未命名.md";

// `save_as`: the Markdown filter, the proposed name unchanged or "未命名.md".
FileDialogRequest save_as_request(const std::optional<std::string>& default_name);
// `pick_save_path`: one filter chosen by `format`, the name with one known extension
// replaced by the chosen one.
FileDialogRequest save_path_request(const std::optional<std::string>& default_name,
                                    const std::optional<std::string>& format);
FileDialogRequest open_document_request();  // `pick_and_read`
FileDialogRequest open_bibtex_request();    // `pick_and_read_bib`
FileDialogRequest folder_request();         // `pick_folder`

// Shows the dialog and blocks the calling thread until it closes: the chosen path, nullopt
// when cancelled, or kChannelClosed when the dialog could deliver nothing (no dialog port,
// or the answer was dropped). Never call it on the UI thread.
Result<std::optional<std::string>> ask_dialog(DialogPort* port, const FileDialogRequest& request);

// The application icon: a 32 x 32 RGBA PNG compiled into the program.
std::string_view app_icon_png();
inline constexpr std::string_view kIconFileName = "tova_icon.png";

// Writes the icon into `app_data` (created if missing) unless the file is there already,
// and answers its path. Fails with "写入图标失败: " + error text.
Result<std::string> install_app_icon(const std::filesystem::path& app_data);

}  // namespace tova::dialogs
