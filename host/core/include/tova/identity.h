#pragma once

#include <string_view>

#include <tova/shell_port.h>

namespace tova {

inline constexpr std::string_view kProductName = "Tova";
inline constexpr std::string_view kVersion = "2.4.0";
inline constexpr std::string_view kAppIdentifier = "com.tova.app";
inline constexpr std::string_view kPageEntry = "index.html";

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kFileLabelPrefix = "file-";
inline constexpr std::string_view kViewerLabelPrefix = "mermaid-";
inline constexpr std::string_view kAiPanelLabelPrefix = "ai-panel-";

// Whether `label` names a document window: the main window or a file window.
inline bool is_document_window(std::string_view label) {
  return label == kMainLabel || label.starts_with(kFileLabelPrefix);
}

inline constexpr int kDocumentWidth = 1200;
inline constexpr int kDocumentHeight = 750;
inline constexpr int kDocumentMinWidth = 720;
inline constexpr int kDocumentMinHeight = 450;

// A document window (the main window or a file window) with its menu in `lang`.
WindowOptions document_window_options(std::string label, std::string title, std::string lang);

// The first document window, created by the shell at start.
WindowOptions main_window_options();

}  // namespace tova
