// The host's own working folders, injectable so tests can redirect them.
#pragma once

#include <filesystem>

namespace tova::files {

struct HostFolders {
  std::filesystem::path app_data;  // per-user application data folder
  std::filesystem::path temp;      // the user's temporary folder

  std::filesystem::path draft_images() const { return app_data / "tova_draft_images"; }
  std::filesystem::path example_vault() const { return temp / "tova-wiki-example"; }
};

// From the environment: app_data is $XDG_DATA_HOME (when absolute) or
// ~/.local/share, joined with the application identifier, or <temp>/tova when neither can
// be named; temp is $TMPDIR or /tmp.
HostFolders host_folders_from_environment();

}  // namespace tova::files
