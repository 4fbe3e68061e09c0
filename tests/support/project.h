// A project folder for a test, and the model started inside one.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace launcher {
class App;
}

namespace testing_support {

// Makes dir a project folder by creating its marker.
void makeProject(const std::filesystem::path& dir);

// Makes dir a project folder and starts the model from inside it.
std::unique_ptr<launcher::App> startApp(const std::filesystem::path& dir);

// Puts a stand-in for the game's runner where the model looks for it in the
// project: a shell script with this text, which every user may run (a test
// may start the game as another user). Returns the runner's path.
std::filesystem::path writeRunner(const std::filesystem::path& project, const std::string& script);

// A runner that keeps running, whatever the machine's speed, while the project
// holds a file named keep-running (written here): the test ends it by removing
// that file, by ENCERRAR, or by removing the project. Returns the runner's path.
std::filesystem::path writeRunnerUntilReleased(const std::filesystem::path& project);

// Gives the project an extracted disc the model takes as ready to play: the
// sector map's header, this stamp and the boot executable.
void writeReadyDisc(const std::filesystem::path& project, const std::string& stamp = "1 1\n");

}  // namespace testing_support
