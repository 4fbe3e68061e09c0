// libFuzzer target: any byte string as a disc image must extract or fail with
// a message, without reading out of bounds, hanging or writing outside the
// disc folder.
#include "launcher/disc.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path& workFolder() {
    static const fs::path folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/extract-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        fs::create_directories(fs::path(pattern) / "out");
        return fs::path(pattern);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const fs::path image = workFolder() / "image.iso";
    const fs::path disc = workFolder() / "out" / "disc";
    std::FILE* file = std::fopen(image.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // A run that fails the descriptor check leaves the folder as it was: start each input clean.
    std::error_code ec;
    fs::remove_all(disc, ec);

    std::atomic<double> progress{0.0};
    std::string error = launcher::extractDisc(image.string(), disc.string(), progress);
    if (progress < 0.0 || progress > 1.0) std::abort();
    // Nothing may appear beside the disc folder.
    for (const auto& entry : fs::directory_iterator(workFolder() / "out"))
        if (entry.path() != disc) std::abort();
    if (error.empty() && !fs::exists(disc / ".extracted")) std::abort();
    if (!error.empty() && fs::exists(disc / ".extracted")) std::abort();
    return 0;
}
