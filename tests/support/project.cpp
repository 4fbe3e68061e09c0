#include "support/project.h"
#include "support/temp_dir.h"

#include "launcher/app.h"

namespace fs = std::filesystem;

namespace testing_support {

void makeProject(const fs::path& dir) { writeFile(dir / "config" / "SLUS_909.09.toml", ""); }

std::unique_ptr<launcher::App> startApp(const fs::path& dir) {
    makeProject(dir);
    ScopedCwd cwd(dir);
    return std::make_unique<launcher::App>();
}

}  // namespace testing_support
