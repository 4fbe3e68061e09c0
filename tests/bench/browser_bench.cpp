// The image browser left open on a large folder, as a player leaves it while
// reading: prints how long the first pass of checks takes and then how much of
// a core the browser's worker uses while nothing in the folder changes.
//   browser_bench WORK_FOLDER [IMAGES] [SECONDS]
// WORK_FOLDER gets IMAGES small .iso files (made once, kept for the next run).
#include "launcher/image_browser.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void makeImages(const fs::path& folder, int count) {
    fs::create_directories(folder);
    const std::string bytes(2048, '\0');
    for (int i = 0; i < count; ++i) {
        const fs::path file = folder / ("imagem " + std::to_string(i) + ".iso");
        if (fs::exists(file)) continue;
        std::ofstream(file, std::ios::binary) << bytes;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: browser_bench WORK_FOLDER [IMAGES] [SECONDS]\n");
        return 2;
    }
    const fs::path folder = fs::path(argv[1]) / "imagens";
    const int images = argc > 2 ? std::atoi(argv[2]) : 50000;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 20.0;
    makeImages(folder, images);

    launcher::ImageBrowser browser(std::vector<std::string>{});
    const Clock::time_point start = Clock::now();
    // Frames at 50 per second, the clock the browser is given being the real one.
    auto frame = [&] {
        browser.update(secondsSince(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    browser.open({folder.string()}, 0.0);
    // The first pass: every image checked once (or a deadline, for a browser that never settles).
    while (secondsSince(start) < 300 && (browser.busy() || browser.listing().folder.empty())) frame();
    const double first_pass = secondsSince(start);
    std::printf("%zu entries listed, %llu checks in the first %.1f s%s\n", browser.listing().entries.size(),
                static_cast<unsigned long long>(browser.checksDone()), first_pass,
                browser.busy() ? " (still busy)" : "");

    const double cpu_before = cpuSeconds();
    const std::uint64_t checks_before = browser.checksDone();
    const Clock::time_point steady = Clock::now();
    while (secondsSince(steady) < seconds) frame();
    const double wall = secondsSince(steady);
    std::printf("left open %.1f s on an unchanged folder: %.1f %% of a core, %llu checks more\n", wall,
                100.0 * (cpuSeconds() - cpu_before) / wall,
                static_cast<unsigned long long>(browser.checksDone() - checks_before));
    return 0;
}
