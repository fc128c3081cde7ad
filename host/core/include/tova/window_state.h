#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <tova/guarded.h>

namespace tova {

using StringMap = std::map<std::string, std::string>;

// A window's waiting file, read ahead for its page (window_document.h).
struct PreparedDocument {
  std::string path;  // the pending path it was read for
  std::string json;  // {"path", "text"} as JSON text safe inside a script element
};

// The host's application state, shared by every command and window handler. Each field
// has its own lock; no code takes two of them at once. The three atomics are read by the
// delayed focus check without any lock.
struct WindowState {
  Guarded<std::optional<std::string>> main_ai_panel;
  Guarded<std::string> lang{"zh"};
  Guarded<std::optional<std::string>> last_focused;
  Guarded<std::uint64_t> window_seq{0};
  Guarded<StringMap> file_owners;    // path key -> window label
  Guarded<StringMap> pending_files;  // window label -> path to open
  Guarded<std::map<std::string, PreparedDocument>> prepared_documents;  // label -> read ahead
  Guarded<StringMap> viewer_contents;                                   // viewer label -> markup
  Guarded<StringMap> ai_panel_payloads;  // panel label -> hand-over record (JSON text)
  Guarded<StringMap> ai_panel_owners;    // panel label -> document window label
  Guarded<std::set<std::string>> loaded_ai_panels;

  std::atomic<std::uint64_t> focus_generation{0};
  std::atomic<bool> main_slot_taken{false};
  std::atomic<bool> ai_panels_on_top{true};

  // Increments the run-time window counter and returns the new value (first call: 1).
  std::uint64_t next_window_number() {
    return window_seq.with([](std::uint64_t& n) { return ++n; });
  }
};

// Removes `key` from a guarded map and returns its value, if there was one.
inline std::optional<std::string> take_entry(Guarded<StringMap>& map, const std::string& key) {
  return map.with([&](StringMap& m) -> std::optional<std::string> {
    auto it = m.find(key);
    if (it == m.end()) return std::nullopt;
    std::string value = std::move(it->second);
    m.erase(it);
    return value;
  });
}

inline std::optional<std::string> find_entry(const Guarded<StringMap>& map,
                                             const std::string& key) {
  return map.with([&](const StringMap& m) -> std::optional<std::string> {
    auto it = m.find(key);
    if (it == m.end()) return std::nullopt;
    return it->second;
  });
}

inline void put_entry(Guarded<StringMap>& map, const std::string& key, std::string value) {
  map.with([&](StringMap& m) { m[key] = std::move(value); });
}

}  // namespace tova
