// The project file: all datasets as one JSON document, written and read as a stream.
//
// Writing produces a fixed layout (two-space indentation, texts unescaped beyond what JSON needs,
// control characters as lower-case \u00xx except \n \r \t \b \f, "datasets", "version",
// "saved_at" in that order, no line feed after the last brace). Reading validates the whole
// document while it builds a new map and throws ProjectError on the first fault, so the caller
// replaces its datasets only when the whole file was good.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "core/datasets/dataset.h"
#include "core/report.h"
#include "core/text/safe_write.h"

namespace torvane {

inline constexpr std::string_view PROJECT_VERSION = "1.4-keywords";
inline constexpr std::string_view PROJECT_EXTENSION = ".quillmar";
// Box texts: the prefix followed by ProjectError::message().
inline constexpr std::string_view PROJECT_OPEN_ERROR_PREFIX = "プロジェクトの読み込みに失敗: ";
inline constexpr std::string_view PROJECT_SAVE_ERROR_PREFIX = "プロジェクトの保存に失敗: ";

// Deepest nesting of arrays and objects accepted when reading (a project needs five levels).
inline constexpr std::size_t PROJECT_MAX_DEPTH = 512;

// A project file that cannot be read or written; message() is the {error} of the box.
class ProjectError : public CommandError {
  public:
    using CommandError::CommandError;
};

// The last component of the path, extension included: the {file name} of the texts below.
std::string project_file_name(const std::filesystem::path& path);
// "プロジェクトを開きました: {file name}"
std::string project_opened_status(std::string_view file_name);
// "プロジェクトを保存しました: {file name}"
std::string project_saved_status(std::string_view file_name);
// "Torvane - {file name}"
std::string project_window_title(std::string_view file_name);

// Receives the document in pieces, in order.
using ProjectSink = std::function<void(std::string_view)>;

// Writes the document for `datasets` with the given "saved_at" text to `sink`, in pieces of about
// a megabyte, so a large project is never held twice.
void write_project(const DatasetMap& datasets, std::string_view saved_at, const ProjectSink& sink);

// The whole document as one text.
std::string project_json(const DatasetMap& datasets, std::string_view saved_at);

// Writes the project file with the safe writer as it is made (a failed save leaves the previous
// file intact; its console lines go to `console`; `targets` says whether a device or a pipe may
// take it). Throws ProjectError.
void save_project_file(const std::filesystem::path& path, const DatasetMap& datasets,
                       std::string_view saved_at, std::ostream& console,
                       WriteTarget targets = WriteTarget::RegularFile);

// Reads a project document. Throws ProjectError when it is not UTF-8, not JSON, begins with a
// byte-order mark, nests deeper than PROJECT_MAX_DEPTH, its top level is not an object, its
// "datasets" is not an object of Dataset objects with "headers" (array of texts) and "data"
// (array of arrays of texts), or a "created" or "hash" is not a text. A document without
// "datasets" gives an empty map. "version" and "saved_at" are not read.
DatasetMap parse_project(std::string_view bytes);

// The size of the pieces in which load_project_file reads a file.
inline constexpr std::size_t PROJECT_READ_PIECE = std::size_t{1} << 20;

// Reads and parses the file, `piece_size` bytes at a time (at least 4; tests take small pieces to
// put piece boundaries anywhere in a small file). Throws ProjectError.
DatasetMap load_project_file(const std::filesystem::path& path,
                             std::size_t piece_size = PROJECT_READ_PIECE);

}  // namespace torvane
