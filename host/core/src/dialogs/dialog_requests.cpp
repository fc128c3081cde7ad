// Which dialog each command shows: its filters and its proposed file name.
#include <array>
#include <cctype>

#include <tova/dialogs.h>

namespace tova::dialogs {

namespace {

constexpr std::string_view kUntitled = "未命名";

// Extensions cut from a proposed export name, tested in this order; at most one goes.
constexpr std::array<std::string_view, 7> kKnownExtensions = {".md",   ".markdown", ".tex", ".pdf",
                                                              ".html", ".htm",      ".txt"};

const FileFilter kMarkdownFilter{"Markdown", {"md", "markdown"}};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct ExportFormat {
  std::string_view filter_name;
  std::string_view extension;
};

// Exact, case-sensitive: "HTML" is not "html" and falls back to Markdown.
ExportFormat export_format(const std::optional<std::string>& format) {
  if (format == "html") return {"HTML", "html"};
  if (format == "pdf") return {"PDF", "pdf"};
  if (format == "tex") return {"LaTeX", "tex"};
  return {"Markdown", "md"};
}

// ASCII lower-casing keeps the byte length, so the cut applies to the name as given.
std::string without_known_extension(const std::string& name) {
  const std::string lower = ascii_lower(name);
  for (std::string_view ext : kKnownExtensions) {
    if (lower.ends_with(ext)) return name.substr(0, name.size() - ext.size());
  }
  return name;
}

}  // namespace

FileDialogRequest save_as_request(const std::optional<std::string>& default_name) {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Save;
  request.filters = {kMarkdownFilter};
  request.file_name = default_name.value_or(std::string(kUntitledMarkdown));
  return request;
}

FileDialogRequest save_path_request(const std::optional<std::string>& default_name,
                                    const std::optional<std::string>& format) {
  const ExportFormat chosen = export_format(format);
  const std::string base = without_known_extension(default_name.value_or(std::string(kUntitled)));
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Save;
  request.filters = {FileFilter{std::string(chosen.filter_name), {std::string(chosen.extension)}}};
  request.file_name = base + "." + std::string(chosen.extension);
  return request;
}

FileDialogRequest open_document_request() {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.filters = {
      {"Markdown", {"md", "markdown", "txt"}}, {"HTML", {"html", "htm"}}, {"所有文件", {"*"}}};
  return request;
}

FileDialogRequest open_bibtex_request() {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.filters = {{"BibTeX", {"bib"}}, {"所有文件", {"*"}}};
  return request;
}

FileDialogRequest folder_request() {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Folder;
  return request;
}

}  // namespace tova::dialogs
