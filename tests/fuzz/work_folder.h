// The fuzz targets' scratch folder: one per process under $TMPDIR, removed
// when the process exits normally.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz_support {

inline const std::filesystem::path& workFolder() {
    // Never destroyed: the exit handler below still needs it after static
    // objects have gone.
    static const std::filesystem::path* folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/extract-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        auto* made = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(workFolder(), ec);
        });
        return made;
    }();
    return *folder;
}

}  // namespace fuzz_support
