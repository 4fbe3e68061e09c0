// One run of the launcher's disc extraction, for scripts/bench_extract.sh to
// time from outside beside other extractors.
//   extract_bench IMAGE DISC_FOLDER [--progress]
//   extract_bench --verify DISC_FOLDER   (one verification of an extracted tree)
// With --progress a second thread samples the published fraction and prints
// how steadily it rose (the sampling costs a little time of its own).
#include "launcher/disc/disc.h"
#include "launcher/disc/verify.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct ProgressTrace {
    int changes = 0;
    int decreases = 0;
    double largest_step = 0;
};

ProgressTrace watch(const std::atomic<double>& progress, const std::atomic<bool>& done) {
    ProgressTrace trace;
    double last = 0;
    while (!done) {
        const double now = progress;
        if (now != last) {
            ++trace.changes;
            if (now < last) ++trace.decreases;
            trace.largest_step = std::max(trace.largest_step, now - last);
            last = now;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return trace;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: extract_bench IMAGE DISC_FOLDER [--progress]\n       extract_bench --verify DISC_FOLDER\n");
        return 2;
    }
    if (std::strcmp(argv[1], "--verify") == 0) {
        std::atomic<double> progress{0.0};
        return launcher::verifyDisc(argv[2], progress).good() ? 0 : 1;
    }
    const bool trace_progress = argc > 3 && std::strcmp(argv[3], "--progress") == 0;
    std::atomic<double> progress{0.0};
    std::atomic<bool> done{false};
    ProgressTrace trace;
    std::thread watcher;
    if (trace_progress) watcher = std::thread([&] { trace = watch(progress, done); });
    const std::string error = launcher::extractDisc(argv[1], argv[2], progress);
    done = true;
    if (watcher.joinable()) watcher.join();
    if (trace_progress)
        std::printf("progress: %d changes seen, %d decreases, largest step %.4f\n", trace.changes, trace.decreases,
                    trace.largest_step);
    if (!error.empty()) {
        std::fprintf(stderr, "extraction failed: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
