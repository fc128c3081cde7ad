// The host's own working folders, injectable so tests can redirect them, and the
// per-user private folder that stands in for the shared temporary folder.
#pragma once

#include <filesystem>

#include <tova/result.h>

namespace tova::files {

struct HostFolders {
  std::filesystem::path app_data;  // per-user application data folder
  std::filesystem::path temp;      // the user's temporary folder
  // `temp` is this user's private folder inside the shared /tmp: it must pass
  // ensure_private_folder before anything is put into it (and so must `app_data` when
  // it lies in `temp`).
  bool temp_is_private = false;
  bool app_data_in_temp = false;

  std::filesystem::path draft_images() const { return app_data / "tova_draft_images"; }
  std::filesystem::path example_vault() const { return temp / "tova-wiki-example"; }

  // ensure_private_folder for `temp` when it is the private folder; success otherwise.
  Status prepare_temp() const;
};

// From the environment: app_data is $XDG_DATA_HOME (when absolute) or ~/.local/share,
// joined with the application identifier, or <temp>/tova when neither can be named;
// temp is $TMPDIR, or this user's private folder in /tmp when TMPDIR is unset (a name
// in the shared /tmp itself could be taken or linked elsewhere by another user).
HostFolders host_folders_from_environment();

// $TMPDIR when set and not empty, else /tmp. Shared by every user unless TMPDIR says
// otherwise.
std::filesystem::path shared_temp_folder();

// <shared>/tova-<uid>: this user's private folder inside a shared temporary folder.
std::filesystem::path private_folder_in(const std::filesystem::path& shared);

// Creates `folder` with mode 0700 when it is missing, then accepts it only when it is a
// real folder (not a symbolic link), owned by the current user and with mode 0700. The
// error names the folder and what is wrong with it; nothing is changed in a folder that
// is refused.
Status ensure_private_folder(const std::filesystem::path& folder);

}  // namespace tova::files
