// Which folder holds the definition files. A program whose own folder holds kamoku.txt keeps
// them there (a portable copy, or the build folder after the starter files were placed). An
// installed program, whose folder (/usr/bin) is neither the user's nor writable, keeps them in
// the user's configuration folder instead, filled from the installed starter files on first use.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

struct DefinitionFolder {
    std::filesystem::path folder;     // where the definition files are read and written
    bool per_user = false;            // the user's configuration folder, not the program's
    std::vector<std::string> copied;  // the starter files copied in just now, by name
    // Why the user's folder could not be made or filled; empty when all went well.
    std::string problem;
    // The user's folder is another user's or others may write to it: nothing in it may be read or
    // written (`problem` says which).
    bool refused = false;
};

// Reads an environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view)>;

// The process environment.
std::optional<std::string> process_environment(std::string_view name);

// The installed starter files for a program in `program_folder`: share/torvane/defaults beside
// the bin folder of the installation prefix.
std::filesystem::path installed_defaults_folder(const std::filesystem::path& program_folder);

// The user's folder: $XDG_CONFIG_HOME/torvane, or ~/.config/torvane when XDG_CONFIG_HOME is not
// set or not an absolute path; HOME, or else the password database, gives the home folder.
// nullopt when no home folder is known.
std::optional<std::filesystem::path> user_definition_folder(const EnvironmentLookup& environment);

// The rule: the program's folder when it holds kamoku.txt, or when there are no installed
// starter files (a build folder, as it has always run); otherwise the user's folder, created
// (private to the user) when missing and given each starter file it lacks. A user's folder owned
// by another user or writable by group or others is refused, and nothing is copied into it. An
// existing file is never replaced; a file is copied whole or not at all.
DefinitionFolder choose_definition_folder(const std::filesystem::path& program_folder,
                                          const std::filesystem::path& defaults_folder,
                                          const EnvironmentLookup& environment);

// The window's start-up status line for the user's folder: `shown` (what loading the files
// reported) with the folder in use, or the reason the folder could not be prepared or is refused.
std::string definition_folder_status(const DefinitionFolder& chosen, std::string_view shown);

// The folder of the running executable (from /proc/self/exe); the working directory when it
// cannot be read.
std::filesystem::path running_program_folder();

}  // namespace torvane
