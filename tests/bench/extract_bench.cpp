// One run of the launcher's disc extraction, for scripts/bench_extract.sh to
// time from outside beside other extractors.
//   extract_bench IMAGE DISC_FOLDER [--progress]
//   extract_bench --verify DISC_FOLDER   (one verification of an extracted tree)
//   extract_bench --read IMAGE           (every sector read through the disc's
//                                         reader by the copy's four workers, nothing
//                                         written: for a CHD, the decoding's limit)
// With --progress a second thread samples the published fraction and prints
// how steadily it rose (the sampling costs a little time of its own).
#include "launcher/disc/disc.h"
#include "launcher/disc/reader.h"
#include "launcher/disc/verify.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The copy's own piece and worker count, so the reads ask what extraction asks.
constexpr std::uint32_t kPieceSectors = 64;
constexpr unsigned kReaders = 4;

bool readWholeDisc(const std::string& image) {
    launcher::OpenedDisc opened = launcher::openDisc(image);
    if (!opened.reader) {
        std::fprintf(stderr, "cannot open: %s\n", opened.error.c_str());
        return false;
    }
    launcher::DiscReader& disc = *opened.reader;
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> failed{false};
    auto read = [&] {
        std::vector<unsigned char> buffer(std::size_t{kPieceSectors} * launcher::kSectorSize);
        for (std::uint64_t lba = next.fetch_add(kPieceSectors); lba < disc.sectorCount() && !failed;
             lba = next.fetch_add(kPieceSectors)) {
            const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPieceSectors, disc.sectorCount() - lba));
            if (!disc.readSectors(lba, count, buffer.data())) failed = true;
        }
    };
    std::vector<std::thread> readers;
    for (unsigned k = 1; k < kReaders; ++k) readers.emplace_back(read);
    read();
    for (std::thread& reader : readers) reader.join();
    if (failed) std::fprintf(stderr, "read failed: %s\n", disc.error().c_str());
    return !failed;
}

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
        std::fprintf(stderr, "usage: extract_bench IMAGE DISC_FOLDER [--progress]\n       extract_bench --verify DISC_FOLDER\n"
                             "       extract_bench --read IMAGE\n");
        return 2;
    }
    if (std::strcmp(argv[1], "--read") == 0) return readWholeDisc(argv[2]) ? 0 : 1;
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
