#include <filesystem>
#include <system_error>

#include <tova/routing.h>
#include <tova/utf8.h>

namespace fs = std::filesystem;

namespace tova {

namespace {

bool is_regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

template <class Resolve>
std::vector<std::string> openable_files(const std::vector<std::string>& argv, Resolve&& resolve) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg.empty() || !is_valid_utf8(arg)) continue;
    std::string path = resolve(arg);
    if (is_regular_file(path)) out.push_back(std::move(path));
  }
  return out;
}

}  // namespace

std::vector<std::string> startup_files(const std::vector<std::string>& argv) {
  return openable_files(argv, [](const std::string& arg) { return arg; });
}

std::vector<std::string> second_launch_files(const std::vector<std::string>& argv,
                                             const std::string& cwd) {
  return openable_files(argv, [&](const std::string& arg) {
    fs::path p(arg);
    if (p.is_absolute() || cwd.empty()) return arg;
    return (fs::path(cwd) / p).string();
  });
}

}  // namespace tova
