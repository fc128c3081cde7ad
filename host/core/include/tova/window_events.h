#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <tova/delayer.h>
#include <tova/host_context.h>

namespace tova {

inline constexpr std::chrono::milliseconds kFocusCheckDelay{150};

// Turns always-on-top on (pin) or off (unpin) for every open AI panel window whose page
// has reported that it loaded. Other panels keep whatever they have.
void set_loaded_ai_panels_on_top(HostContext& ctx, bool on);

void on_focus_gained(HostContext& ctx, const std::string& label);

// While panels float, a focus loss unpins them `delay` later unless focus came back to a
// window of the application meanwhile. The delayed check holds the context only weakly.
void on_focus_lost(const std::shared_ptr<HostContext>& ctx, Delayer& delayer,
                   std::chrono::milliseconds delay = kFocusCheckDelay);

// Removes the window's entries; tells a closed AI panel's owner; closing "main" asks every
// other window to close.
void on_window_destroyed(HostContext& ctx, const std::string& label);

// Sends "file-drop" with the dropped paths that are valid UTF-8 to the same window.
void on_files_dropped(HostContext& ctx, const std::string& label,
                      const std::vector<std::string>& paths);

}  // namespace tova
