// Reading and writing whole files. Failures throw std::runtime_error with a message that names the
// file and the system's reason.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace torvane {

// The file's bytes. Throws when it cannot be opened or read (a folder, no permission, ...).
std::string read_file_bytes(const std::filesystem::path& path);

// Reads a definition file as UTF-8 text (byte-order mark kept). Throws on a read failure or on
// bytes that are not UTF-8.
std::string read_utf8_file(const std::filesystem::path& path);

// Replaces the file's content: writes a temporary file in the same folder and renames it over
// the target, so a failed write never leaves a truncated file.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// A path as UTF-8 text, for messages.
std::string path_text(const std::filesystem::path& path);

}  // namespace torvane
