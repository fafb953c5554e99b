// torvane-cli: the window's jobs without a window, on the same core code.
#include "cli/cli.h"

int main(int argc, char** argv) {
    return torvane::cli::run(argc, argv);
}
