// Reading a user's text file whatever its encoding, and the conversions
// between received path strings and file-system paths.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <tova/result.h>

namespace tova::files {

// Turns file bytes into UTF-8 text, choosing the decoding by content:
// UTF-8 / UTF-16LE / UTF-16BE byte-order marks (mark dropped, malformed input
// becomes U+FFFD), then valid UTF-8 as is, then the WHATWG "gbk" decoder, and
// windows-1252 when the GBK reading holds any U+FFFD.
std::string decode_text(std::string_view bytes);

// Reads the whole file and decodes it; the error is the OS error text.
Result<std::string> read_text_file(const std::filesystem::path& path);

// Reads the whole file as bytes; the error is the OS error text.
Result<std::string> read_all_bytes(const std::filesystem::path& path);

// A received path string (UTF-8) as a file-system path, and back as text
// (bytes that are not UTF-8 become U+FFFD).
std::filesystem::path to_fs_path(std::string_view utf8);
std::string path_text(const std::filesystem::path& path);

}  // namespace tova::files
