/*
 * Prepares on disk what the model expects to find in a project: the marker, a runner script and an
 * extracted disc. Each helper writes only its own files, so a test combines the ones it needs
 * before it launches.
 */
#include "support/project.h"
#include "support/temp_dir.h"

#include "launcher/app.h"
#include "launcher/runner_contract.h"

namespace fs = std::filesystem;

namespace testing_support {

void makeProject(const fs::path& dir) { writeFile(dir / "config" / "SLUS_909.09.toml", ""); }

std::unique_ptr<launcher::App> startApp(const fs::path& dir) {
    makeProject(dir);
    // The working folder is restored on return, and also when the constructor throws.
    ScopedCwd cwd(dir);
    return std::make_unique<launcher::App>();
}

fs::path writeRunner(const fs::path& project, const std::string& script) {
    const fs::path runner = project / launcher::contract::kRunner;
    writeFile(runner, script);
    // writeFile leaves the script without execute permission; this sets mode 0755.
    fs::permissions(runner, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    return runner;
}

fs::path writeRunnerUntilReleased(const fs::path& project) {
    // Must exist before the script starts, or its loop ends at the first look.
    writeFile(project / "keep-running", "");
    // The game's working folder is the project.
    return writeRunner(project, "#!/bin/sh\nwhile [ -e keep-running ]; do sleep 0.05; done\n");
}

void writeReadyDisc(const fs::path& project, const std::string& stamp) {
    const fs::path disc = project / launcher::contract::kDiscDir;
    writeFile(disc / launcher::contract::kLayoutFile, "PS2XDISC 1 0\n");
    writeFile(disc / launcher::contract::kStampFile, stamp);
    writeFile(disc / launcher::contract::kBootFileName, "boot executable");
}

}  // namespace testing_support
