// The texts the window shows around the three CSV exports. The window checks for a current
// dataset, shows the save dialog, calls the export and turns a thrown CommandError into an error
// box reading EXPORT_FAILED_PREFIX followed by the error's message.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// NO_DATASET_SELECTED, the warning without a current dataset, is the dataset commands' own.
#include "core/datasets/commands.h"

namespace torvane {

inline const std::string NO_COLUMN_TICKED = "少なくとも1つの列を選択してください";
inline const std::string EXPORT_FAILED_PREFIX = "CSVのエクスポートに失敗: ";

// Initial file names of the save dialogs.
inline std::string summary_file_name(const std::string& dataset) {
    return dataset + "_summary.csv";
}
inline std::string sheet_file_name(const std::string& dataset) {
    return dataset + ".csv";
}
inline std::string selected_file_name(const std::string& dataset) {
    return dataset + "_selected.csv";
}

// Information-box texts after a successful export; the file name is the last path component.
inline std::string summary_exported_message(const std::filesystem::path& path) {
    return "科目別集計をエクスポートしました: " + path.filename().string();
}
inline std::string sheet_exported_message(const std::filesystem::path& path) {
    return "CSVファイルをエクスポートしました: " + path.filename().string();
}
inline std::string selected_exported_message(std::size_t columns,
                                             const std::filesystem::path& path) {
    return "選択列をCSVエクスポートしました (" + std::to_string(columns) +
           "列): " + path.filename().string();
}

}  // namespace torvane
