// A project folder for a test, and the model started inside one.
#pragma once

#include <filesystem>
#include <memory>

namespace launcher {
class App;
}

namespace testing_support {

// Makes dir a project folder by creating its marker.
void makeProject(const std::filesystem::path& dir);

// Makes dir a project folder and starts the model from inside it.
std::unique_ptr<launcher::App> startApp(const std::filesystem::path& dir);

}  // namespace testing_support
