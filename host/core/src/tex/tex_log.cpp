#include <algorithm>
#include <cctype>
#include <optional>

#include <tova/tex/tex_log.h>
#include <tova/utf8.h>

namespace tova::tex {
namespace {

// TeX breaks every log line at this many characters (max_print_line); an error's text that
// fills a whole line goes on in the next one.
constexpr std::size_t kPrintLine = 79;
// How far below its header an error's "l.<n>" context may be.
constexpr std::size_t kContextReach = 24;
constexpr std::size_t kContextChars = 60;

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// pdfTeX counts bytes, XeTeX and LuaTeX count characters.
bool fills_print_line(std::string_view line) {
  return line.size() == kPrintLine || code_points(line) == kPrintLine;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
    s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return s;
}

std::optional<int> parse_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

struct Header {
  std::string file;  // "" in the "! message" style
  int line = 0;      // from "<file>:<line>:", else 0
  std::string_view text;
};

// "<file>:<line>: text" where the file looks like a path (it has a dot or a slash).
std::optional<Header> file_line_header(std::string_view line) {
  for (std::size_t colon = line.find(':'); colon != std::string_view::npos;
       colon = line.find(':', colon + 1)) {
    std::size_t digits_end = line.find(':', colon + 1);
    if (digits_end == std::string_view::npos) return std::nullopt;
    std::optional<int> n = parse_number(line.substr(colon + 1, digits_end - colon - 1));
    if (!n || digits_end + 1 >= line.size() || line[digits_end + 1] != ' ') continue;
    std::string_view file = line.substr(0, colon);
    if (file.empty() || file.front() == ' ' || file.find_first_of("./\\") == std::string_view::npos)
      continue;
    return Header{std::string(file), *n, line.substr(digits_end + 2)};
  }
  return std::nullopt;
}

std::optional<Header> header_at(std::string_view line) {
  if (line.starts_with("! ")) return Header{"", 0, line.substr(2)};
  if (line == "!") return Header{"", 0, ""};
  return file_line_header(line);
}

// "l.<n> <what was read>": the line number and the text.
std::optional<std::pair<int, std::string_view>> context_line(std::string_view line) {
  if (!line.starts_with("l.")) return std::nullopt;
  std::size_t end = 2;
  while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
    end++;
  std::optional<int> n = parse_number(line.substr(2, end - 2));
  if (!n || (end < line.size() && line[end] != ' ')) return std::nullopt;
  return std::pair{*n, trim(line.substr(end))};
}

// The last `max_chars` characters of valid UTF-8 text.
std::string tail_chars(std::string_view text, std::size_t max_chars) {
  std::size_t count = code_points(text);
  if (count <= max_chars) return std::string(text);
  std::size_t skip = count - max_chars;
  std::size_t pos = 0;
  while (pos < text.size() && skip > 0) {
    pos++;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
      pos++;
    skip--;
  }
  return "…" + std::string(text.substr(pos));
}

bool is_fatal_notice(std::string_view text) {
  return trim(text).starts_with("==> Fatal error occurred");
}

bool names_main(std::string_view file, std::string_view main_file) {
  if (file.empty()) return true;
  std::size_t slash = main_file.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? main_file : main_file.substr(slash + 1);
  if (file == name) return true;
  return file.size() > name.size() && file.ends_with(name) &&
         (file[file.size() - name.size() - 1] == '/' ||
          file[file.size() - name.size() - 1] == '\\');
}

// One error found at lines[i]: its text (wrapped lines joined), its line and context.
struct Found {
  TexError error;
  bool emergency = false;
  std::size_t last_line = 0;  // the last log line that belongs to it
};

Found read_error(const std::vector<std::string_view>& lines, std::size_t i, const Header& header,
                 std::string_view main_file) {
  Found found;
  std::string text(header.text);
  std::size_t at = i;
  while (fills_print_line(lines[at]) && at + 1 < lines.size()) {
    text += lines[++at];
  }
  found.last_line = at;
  found.emergency = trim(text) == "Emergency stop.";
  const bool main = names_main(header.file, main_file);
  found.error.line = main ? header.line : 0;

  for (std::size_t j = at + 1; j < lines.size() && j <= at + kContextReach; j++) {
    if (header_at(lines[j])) break;
    if (auto ctx = context_line(lines[j])) {
      if (main && found.error.line == 0) found.error.line = ctx->first;
      found.error.context = tail_chars(ctx->second, kContextChars);
      found.last_line = std::min(j + 1, lines.size() - 1);
      break;
    }
  }
  // "Runaway argument?" and the argument's start stand on the two lines before the error.
  if (i >= 2 && lines[i - 2].starts_with("Runaway ") && lines[i - 2].ends_with("?")) {
    text = std::string(lines[i - 2]) + " " + tail_chars(trim(lines[i - 1]), kContextChars) + " — " +
           text;
  }
  found.error.message = to_valid_utf8(trim(text));
  found.error.context = to_valid_utf8(found.error.context);
  return found;
}

// Every error of the log with the index of its first line.
std::vector<std::pair<std::size_t, Found>> scan(const std::vector<std::string_view>& lines,
                                                std::string_view main_file) {
  std::vector<std::pair<std::size_t, Found>> out;
  for (std::size_t i = 0; i < lines.size(); i++) {
    std::optional<Header> header = header_at(lines[i]);
    if (!header || is_fatal_notice(header->text)) continue;
    Found found = read_error(lines, i, *header, main_file);
    if (found.emergency && !out.empty()) {
      TexError& before = out.back().second.error;
      if (before.line == 0) before.line = found.error.line;
      if (before.context.empty()) before.context = found.error.context;
    } else {
      out.emplace_back(i, std::move(found));
    }
  }
  return out;
}

}  // namespace

std::vector<TexError> parse_tex_log(std::string_view log, std::string_view main_file) {
  std::vector<TexError> errors;
  for (auto& [index, found] : scan(split_lines(log), main_file))
    errors.push_back(std::move(found.error));
  return errors;
}

std::string log_excerpt(std::string_view log, std::size_t max_chars) {
  std::vector<std::string_view> lines = split_lines(log);
  while (!lines.empty() && trim(lines.back()).empty())
    lines.pop_back();
  if (lines.empty()) return "";
  std::size_t first = lines.size() > 20 ? lines.size() - 20 : 0;
  std::size_t last = lines.size() - 1;
  auto errors = scan(lines, "");
  if (!errors.empty()) {
    first = errors.front().first >= 2 ? errors.front().first - 2 : 0;
    last = errors.front().second.last_line;
  }
  std::string out;
  for (std::size_t i = first; i <= last; i++) {
    const std::string line = to_valid_utf8(lines[i]);
    if (out.size() + line.size() + 1 > max_chars) break;
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

}  // namespace tova::tex
