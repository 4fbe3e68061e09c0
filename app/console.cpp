/*
 * Runs the commands that check, extract, verify, repair or report from a terminal, and turns each
 * outcome into an exit code. runConsole picks the handler; the long jobs are started on the App,
 * followed by polling its atomic flag and progress, and their result is read only after the flag
 * has dropped. Results go to stdout and most failures to stderr, so a script can separate them.
 */
#include "app/console.h"

#include "launcher/app.h"
#include "launcher/disc/staging.h"
#include "launcher/report.h"
#include "launcher/size_text.h"
#include "launcher/utf8_path.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shell {

namespace {

constexpr int kBarWidth = 30;

// Redraws one line: "\r" returns to its start and no newline follows, so the flush is what makes
// it appear. percent must lie in 0 to 100, since a negative count would wrap in the size_t casts;
// 50 gives 15 '#' and 15 '.', 99 gives 29 and 1.
void drawBar(const char* label, int percent) {
    const int filled = percent * kBarWidth / 100;
    std::printf("\r%s [%s%s] %3d%%", label, std::string(static_cast<size_t>(filled), '#').c_str(),
                std::string(static_cast<size_t>(kBarWidth - filled), '.').c_str(), percent);
    std::fflush(stdout);
}

// Follows a worker until it ends; on a terminal, with a bar redrawn in place
// that ends full, however short the work was.
void follow(const char* label, const std::atomic<bool>& busy, const std::atomic<double>& progress) {
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    // No real percentage equals -1, so the first pass draws the bar even at 0%.
    int shown = -1;
    // A flag that is already false counts as finished work, so the start call must have raised it
    // before follow is entered.
    while (busy) {
        const int percent = static_cast<int>(progress.load() * 100.0);
        if (terminal && percent != shown) drawBar(label, percent);
        shown = percent;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (terminal) {
        drawBar(label, 100);
        std::printf("\n");
    }
}

// The verdict goes to stdout whether good or bad. The size is also shown for a file that exists
// but is not valid, which helps to spot a truncated image.
int check(const std::string& path) {
    const launcher::IsoInfo info = launcher::inspectImage(path);
    std::printf("%s\n", info.message.c_str());
    if (info.exists) std::printf("%s\n", launcher::sizeText(info.size).c_str());
    return info.valid ? kExitOk : kExitProblem;
}

int extract(launcher::App& app, const std::string& path) {
    if (!path.empty()) {
        std::error_code ec;
        // The setting may be saved and read later from another working directory, so a relative
        // path is made absolute first: from /home/u/a, "../b.iso" becomes /home/u/b.iso. If that
        // fails, the path stays as typed.
        const fs::path absolute = fs::absolute(launcher::fromUtf8(path), ec).lexically_normal();
        app.settings.iso = ec ? path : launcher::toUtf8(absolute);
    }
    // Reached with an empty setting only when no path was given and none is configured.
    if (app.settings.iso.empty()) {
        std::fprintf(stderr, "Nenhuma ISO escolhida: use --extract ISO\n");
        return kExitProblem;
    }
    // The command line is no window: it waits for the check here.
    const launcher::IsoInfo info = app.inspectIso(app.settings.iso);
    if (!info.valid) {
        std::fprintf(stderr, "%s: %s\n", app.settings.iso.c_str(), info.message.c_str());
        return kExitProblem;
    }
    // Another launcher writing the disc folder refuses this run: the chosen image is not saved for it.
    if (launcher::extractionInProgress(launcher::fromUtf8(app.discDir()))) {
        std::fprintf(stderr, "Outra extra\u00e7\u00e3o est\u00e1 gravando em %s.partial\n", app.discDir().c_str());
        return kExitProblem;
    }
    // As in the window, a given image is chosen (saved); asked for here, it is
    // extracted even when its tree is ready.
    if (!path.empty() && !app.chooseImage(app.settings.iso)) {
        std::fprintf(stderr, "%s: %s\n", app.settings.iso.c_str(), app.status.newest().c_str());
        return kExitProblem;
    }
    std::printf("Extraindo %s em %s\n", app.settings.iso.c_str(), app.discDir().c_str());
    // Into a pipe stdout is fully buffered; without the flush this line could stay unseen until
    // the work ends.
    std::fflush(stdout);
    app.startExtract();
    follow("Extraindo", app.extracting, app.progress);
    // Read only after follow returns. The bar ends at 100% even when the work failed, so this
    // text, not the bar, decides the outcome.
    const std::string error = app.extractError();
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitProblem;
    }
    std::printf("Pronto: a ISO n\u00e3o \u00e9 mais necess\u00e1ria\n");
    return kExitOk;
}

// Both jobs report through the same flag, progress and result, so only the start call and the
// label differ.
int verifyOrRepair(launcher::App& app, bool repair) {
    if (repair)
        app.startRepair();
    else
        app.startVerify();
    follow(repair ? "Reparando" : "Verificando", app.verifying, app.verify_progress);
    const launcher::Verification result = app.lastVerification();
    // An error here means there is no result to list. A repair_error is different: the lists and
    // the summary are still printed, and good() sets the exit code.
    if (!result.error.empty()) {
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return kExitProblem;
    }
    for (const std::string& path : result.missing) std::printf("faltando  %s\n", path.c_str());
    for (const std::string& path : result.changed) std::printf("alterado  %s\n", path.c_str());
    std::printf("%s\n", launcher::verificationSummary(result).c_str());
    if (!result.repair_error.empty()) std::fprintf(stderr, "%s\n", result.repair_error.c_str());
    return result.good() ? kExitOk : kExitProblem;
}

// Without a window there are no graphics driver strings: the report says they are unknown.
int report(const launcher::App& app, const std::string& path) {
    std::error_code ec;
    const std::string target = path.empty() ? launcher::reportPath(app) : launcher::toUtf8(fs::absolute(launcher::fromUtf8(path), ec).lexically_normal());
    // Asked before the facts are gathered, so a bad target is refused with its reason before that
    // work; the write below can still fail and is checked separately.
    const std::string problem = launcher::reportTargetProblem(target);
    if (!problem.empty()) {
        std::fprintf(stderr, "N\u00e3o foi poss\u00edvel gravar %s: %s\n", target.c_str(), problem.c_str());
        return kExitProblem;
    }
    const launcher::ReportFacts facts = launcher::gatherReport(app, {});
    if (!launcher::writeReport(target, launcher::reportText(facts))) {
        std::fprintf(stderr, "N\u00e3o foi poss\u00edvel gravar %s\n", target.c_str());
        return kExitProblem;
    }
    std::printf("Relat\u00f3rio salvo em %s\n", target.c_str());
    return kExitOk;
}

}  // namespace

int runConsole(const CommandLine& line) {
    // Checking an image needs no project, so it returns before an App is built.
    if (line.command == Command::Check) return check(line.path);
    auto app = std::make_unique<launcher::App>();
    // Whatever the App's construction left in its status is shown first, on stderr, to keep stdout
    // for the command's own result.
    if (!app->status.newest().empty()) std::fprintf(stderr, "%s\n", app->status.newest().c_str());
    switch (line.command) {
    case Command::Extract: return extract(*app, line.path);
    case Command::Verify: return verifyOrRepair(*app, false);
    case Command::Repair: return verifyOrRepair(*app, true);
    case Command::Report: return report(*app, line.path);
    default: return kExitUsage;
    }
}

}  // namespace shell
