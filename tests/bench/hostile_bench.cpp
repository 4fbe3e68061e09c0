// Runs the extraction on each hostile image of the test support, one child
// process per image, and prints its time, peak memory and bytes written.
//   hostile_bench WORK_FOLDER [SECONDS_PER_IMAGE]
// A child that outlives its time is killed and shown as ">N s".
#include "launcher/disc/disc.h"
#include "support/iso_image.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
namespace hostile = testing_support::hostile;

namespace {

// Bytes the process has passed to write(2) so far.
long long writtenBytes(pid_t pid) {
    // The file holds pairs such as "wchar: 1234", so each key is read with its colon; -1 when the
    // file cannot be read or has no such key.
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return -1;
}

// The child reports through a pipe as "BYTES TEXT", for example "1234 ok". After a timeout or a
// crash the parent puts together a message of the same shape, so one split at the first space
// serves all three endings.
void measure(const std::string& name, const fs::path& image, const fs::path& out, int seconds) {
    fs::remove_all(out);
    fs::create_directories(out);
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        rlimit memory{4ull << 30, 4ull << 30};  // a runaway walk ends in bad_alloc, not in the machine's swap
        setrlimit(RLIMIT_AS, &memory);
        std::atomic<double> progress{0.0};
        std::string error = launcher::extractDisc(image.string(), (out / "recomp" / "disc").string(), progress);
        // The count is taken before the message is sent, so the message's own bytes are not in it.
        error = std::to_string(writtenBytes(getpid())) + " " + (error.empty() ? "ok" : error);
        (void)!write(fds[1], error.data(), error.size());
        // _exit leaves out the exit handlers and stdio buffers that fork copied from the parent.
        _exit(0);
    }
    // With its own write end still open, the parent's read loop below would never reach the end of
    // the pipe.
    close(fds[1]);
    int status = 0;
    rusage usage{};
    bool timed_out = false;
    long long written_at_kill = -1;
    // wait4 returns 0 while the child runs and fills usage for this child alone; RUSAGE_CHILDREN
    // would give the highest peak of all the children so far.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) {
            // Read before the kill, because the process has no /proc entry once wait4 has reaped
            // it.
            written_at_kill = writtenBytes(pid);
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string message;
    char buffer[512];
    // The pipe is read only after the child has ended, so a message has to fit in the pipe's
    // buffer.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    if (timed_out) message = std::to_string(written_at_kill) + " killed after " + std::to_string(seconds) + " s";
    else if (!WIFEXITED(status)) message = "-1 crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
    // "-1 crashed (signal 11)" gives -1 for the bytes column and the rest for the last one.
    const size_t space = message.find(' ');
    std::printf("%-26s image %9llu B  %s%7.2f s  peak %8ld KiB  written %12s B  %s\n", name.c_str(),
                static_cast<unsigned long long>(fs::file_size(image)), timed_out ? ">" : " ", elapsed,
                usage.ru_maxrss, message.substr(0, space).c_str(), message.substr(space + 1).c_str());
    std::fflush(stdout);
    std::error_code ec;
    // With an error_code, a folder that cannot be removed does not throw and end the remaining
    // cases.
    fs::remove_all(out, ec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: hostile_bench WORK_FOLDER [SECONDS_PER_IMAGE]\n");
        return 2;
    }
    const fs::path work = argv[1];
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    fs::create_directories(work);
    // Each image is built just before its run, so the children do not inherit the others' bytes.
    struct Case {
        std::string name;
        std::function<testing_support::IsoWriter()> make;
    };
    std::vector<Case> cases;
    cases.push_back({"bomb 2000 x 1 MiB", [] { return hostile::bomb(2000, 1 << 20); }});
    for (std::uint32_t n : {100u, 400u, 2000u})
        cases.push_back({"overlapping dirs " + std::to_string(n), [n] { return hostile::overlappingDirectories(n); }});
    // The shift turns MiB into bytes: 40 becomes 41,943,040, well within 32 bits.
    for (std::uint32_t mib : {2u, 4u, 8u, 16u, 40u})
        cases.push_back(
            {"nested dirs " + std::to_string(mib) + " MiB", [mib] { return hostile::nestedDirectories(mib << 20); }});
    cases.push_back({"forged control files", hostile::forgedControlFiles});
    cases.push_back({"rule-bending records", hostile::ruleBendingRecords});
    for (const Case& c : cases) {
        // One path serves all the cases in turn, and measure empties the output folder before each
        // run.
        const fs::path image = work / "hostile.iso";
        c.make().save(image);
        measure(c.name, image, work / "out", seconds);
    }
    fs::remove(work / "hostile.iso");
    return 0;
}
