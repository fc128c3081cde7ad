#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <tova/result.h>

namespace tova {

// One entry of a file dialog's type list: a display name and its extensions ("*" for any).
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
  bool operator==(const FileFilter&) const = default;
};

struct FileDialogRequest {
  enum class Kind { Save, Open, Folder };
  Kind kind = Kind::Open;
  std::vector<FileFilter> filters;  // in the order the dialog offers them; none for a folder
  std::string file_name;            // the proposed name of a save dialog, used unchanged
  bool operator==(const FileDialogRequest&) const = default;
};

// The platform's native dialogs and printing. The shell implements it on its UI toolkit; the
// core's tests implement it with a fake.
class DialogPort {
 public:
  // Receives the chosen path, or nullopt when the user cancelled. An answer function that is
  // destroyed without having been called means that the dialog could deliver no result.
  using Answer = std::function<void(std::optional<std::string> path)>;

  virtual ~DialogPort() = default;

  // Shows the dialog on the UI thread. May be called from any thread and returns at once;
  // `answer` runs at most once, on any thread, when the dialog has closed.
  virtual void show_file_dialog(const FileDialogRequest& request, Answer answer) = 0;

  // Asks the platform to print the page of window `label`. Called on the UI thread; fails
  // with the platform's error text when printing could not start. A cancelled print is no
  // error.
  virtual Status print_window(const std::string& label) = 0;
};

}  // namespace tova
