// Runs the built batch tool (TORVANE_CLI) on a temporary base folder and captures its exit status
// and what it prints.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace torvane::testing {

struct CliRun {
    int status;  // the exit status, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
  protected:
    using Run = CliRun;

    // Writes a file into the base folder.
    void write(const std::string& name, const std::string& bytes) { temp_.write(name, bytes); }

    static std::string read(const std::filesystem::path& path) { return read_file(path); }

    // A file in the base folder, quoted for the command line.
    std::string file(const std::string& name) const { return "'" + (base_ / name).string() + "'"; }

    // Runs `torvane-cli --base <base folder> <args>` through the shell; `args` is quoted by the
    // caller. Standard error goes to a file in the base folder, read back after the run.
    Run run(const std::string& args) const {
        const std::filesystem::path err_file = base_ / "stderr.txt";
        std::string command = std::string("'") + TORVANE_CLI + "' --base '" + base_.string() +
                              "' " + args + " 2>'" + err_file.string() + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            throw std::runtime_error("cannot run " + command);
        }
        std::string out;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, n);
        }
        int status = ::pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, read(err_file)};
    }

    TempDir temp_{"torvane-cli"};
    const std::filesystem::path base_ = temp_.path();
};

}  // namespace torvane::testing
