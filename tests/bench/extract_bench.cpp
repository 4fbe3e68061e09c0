// Times the launcher's disc extraction against bsdtar and a plain cp of the
// image, alternating runs, and prints medians and peak memory. Then times the
// verification of the extracted tree against a plain cat of the same files.
//   extract_bench IMAGE WORK_FOLDER [RUNS]
#include "launcher/disc.h"
#include "launcher/disc_verify.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Sample {
    double seconds;
    long peak_kib;
};

// Runs body in a child so that each tool's time and peak memory are its own.
template <typename Body>
Sample measure(Body body) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

int runCommand(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    return 127;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: extract_bench IMAGE WORK_FOLDER [RUNS]\n");
        return 2;
    }
    const std::string image = argv[1];
    const fs::path work = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    const fs::path ours = work / "ours", theirs = work / "bsdtar", copy = work / "copy.iso";

    std::vector<double> ours_s, theirs_s, copy_s;
    long ours_peak = 0, theirs_peak = 0, copy_peak = 0;
    for (int run = 0; run < runs; ++run) {
        fs::remove_all(ours);
        fs::remove_all(theirs);
        fs::remove(copy);
        fs::create_directories(theirs);
        ::sync();
        auto launcher_run = [&] {
            std::atomic<double> progress{0.0};
            return launcher::extractDisc(image, ours.string(), progress).empty() ? 0 : 1;
        };
        auto bsdtar_run = [&] { return runCommand({"bsdtar", "-xf", image, "-C", theirs.string()}); };
        auto cp_run = [&] { return runCommand({"cp", image, copy.string()}); };
        // Alternate the order so neither tool always gets the warmer cache.
        Sample a = run % 2 ? measure(bsdtar_run) : measure(launcher_run);
        Sample b = run % 2 ? measure(launcher_run) : measure(bsdtar_run);
        const Sample& mine = run % 2 ? b : a;
        const Sample& tar = run % 2 ? a : b;
        Sample c = measure(cp_run);
        ours_s.push_back(mine.seconds);
        theirs_s.push_back(tar.seconds);
        copy_s.push_back(c.seconds);
        ours_peak = std::max(ours_peak, mine.peak_kib);
        theirs_peak = std::max(theirs_peak, tar.peak_kib);
        copy_peak = std::max(copy_peak, c.peak_kib);
        std::printf("run %d: launcher %.3f s, bsdtar %.3f s, cp %.3f s\n", run + 1, mine.seconds, tar.seconds, c.seconds);
    }
    std::error_code ec;
    const double gib = static_cast<double>(fs::file_size(image, ec)) / (1024.0 * 1024 * 1024);
    const double mine = median(ours_s), tar = median(theirs_s), cp = median(copy_s);
    std::printf("image %.2f GiB, %d runs\n", gib, runs);
    std::printf("median launcher %.3f s (%.0f MiB/s), bsdtar %.3f s, cp %.3f s\n", mine, gib * 1024 / mine, tar, cp);
    std::printf("launcher/bsdtar %.2f, launcher/cp %.2f\n", mine / tar, mine / cp);
    std::printf("peak memory: launcher %ld KiB, bsdtar %ld KiB, cp %ld KiB\n", ours_peak, theirs_peak, copy_peak);

    // Verification reads every byte once, like cat; the hash should cost next to nothing.
    fs::remove_all(ours);
    {
        std::atomic<double> progress{0.0};
        if (!launcher::extractDisc(image, ours.string(), progress).empty()) return 1;
    }
    std::vector<double> verify_s, cat_s;
    long verify_peak = 0;
    const std::string cat_script = "cd '" + ours.string() + "' && find . -type f ! -path './.*' -print0 | xargs -0 cat >/dev/null";
    for (int run = 0; run < runs; ++run) {
        auto verify_run = [&] {
            std::atomic<double> progress{0.0};
            return launcher::verifyDisc(ours.string(), progress).good() ? 0 : 1;
        };
        auto cat_run = [&] { return runCommand({"sh", "-c", cat_script}); };
        Sample a = run % 2 ? measure(cat_run) : measure(verify_run);
        Sample b = run % 2 ? measure(verify_run) : measure(cat_run);
        const Sample& v = run % 2 ? b : a;
        const Sample& c = run % 2 ? a : b;
        verify_s.push_back(v.seconds);
        cat_s.push_back(c.seconds);
        verify_peak = std::max(verify_peak, v.peak_kib);
        std::printf("run %d: verify %.3f s, cat %.3f s\n", run + 1, v.seconds, c.seconds);
    }
    const double verify = median(verify_s), cat = median(cat_s);
    std::printf("tree %.2f GiB: median verify %.3f s (%.0f MiB/s), cat %.3f s; verify/cat %.2f; verify peak %ld KiB\n",
                gib, verify, gib * 1024 / verify, cat, verify / cat, verify_peak);
    fs::remove_all(ours);
    fs::remove_all(theirs);
    fs::remove(copy);
    return 0;
}
