// The Play page: the disc image, the extracted disc, the system and the last log.
#include "launcher/app.h"
#include "launcher/file_io.h"
#include "launcher/runner_contract.h"
#include "launcher/size_text.h"
#include "launcher/utf8_path.h"
#include "ui/image_browser.h"
#include "ui/pages.h"
#include "ui/palette.h"
#include "ui/platform.h"
#include "ui/ui.h"
#include "ui/widgets.h"

#include "imgui.h"
#include "imgui_internal.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace ui {

namespace {

constexpr size_t kDamagedShown = 5;
constexpr double kLogLookSeconds = 1.0;  // how often a running game's log is looked at  // the card lists the first few; the command line lists them all

#if defined(__APPLE__)
// The system's own chooser, a modal dialog: the window waits for it.
void chooseWithSystemDialog(launcher::App& app, State& state) {
    std::optional<std::string> chosen = runFileChooser();
    if (!chosen) return;
    std::string& path = *chosen;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (!path.empty()) chooseDiscImage(app, state, path);
}
#endif

void browseButton(launcher::App& app, State& state) {
    const bool pressed = ImGui::Button("Procurar\u2026", ImVec2(118, 0));
    // Back from the browser by keys or pad, the focus returns where the player went in; asked
    // again for a few frames, as the frame re-enters the page and restores its last focus meanwhile.
    if (state.focus_browse_button > 0) {
        --state.focus_browse_button;
        if (ImGui::GetFocusID() == ImGui::GetItemID()) {
            state.focus_browse_button = 0;
        } else {
            ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
            ImGui::SetNavCursorVisible(true);
        }
    }
    if (!pressed) return;
#if defined(__APPLE__)
    chooseWithSystemDialog(app, state);
#else
    openImageBrowser(app, state);
#endif
}

const launcher::DiscWatch& imageCard(launcher::App& app, State& state) {
    beginCard("iso", "IMAGEM DO DISCO");
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 130);
    if (ImGui::InputTextWithHint("##iso", "Caminho da ISO (ou arraste o arquivo para c\u00e1)", state.iso_buf,
                                 sizeof state.iso_buf))
        app.settings.iso = state.iso_buf;
    ImGui::SameLine();
    browseButton(app, state);
    const launcher::DiscWatch& disc = discStatus(app, state);
    const launcher::IsoInfo& info = disc.image;
    ImGui::Dummy(ImVec2(0, 4));

    if (!disc.checkedFor(app.settings.iso)) {
        statusLine(palette::muted, "Verificando\u2026");
    } else {
        const ImU32 colour = info.valid ? palette::positive : !app.settings.iso.empty() ? palette::warning : palette::muted;
        statusLine(colour, info.message.c_str());
        if (info.exists) colouredText(palette::muted, launcher::sizeText(info.size).c_str());
    }
    endCard();
    return disc;
}

// "verificado às 14:32", with the day when it was not today.
std::string takenAt(std::int64_t seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    const std::time_t now = std::time(nullptr);
    std::tm taken {}, today {};
    if (seconds <= 0 || localtime_r(&when, &taken) == nullptr || localtime_r(&now, &today) == nullptr) return {};
    char text[48];
    if (taken.tm_year == today.tm_year && taken.tm_yday == today.tm_yday)
        std::strftime(text, sizeof text, "verificado \u00e0s %H:%M", &taken);
    else
        std::strftime(text, sizeof text, "verificado em %d/%m \u00e0s %H:%M", &taken);
    return text;
}

// What the last verification found about this tree, and the way to mend it.
void verificationRows(launcher::App& app, const launcher::IsoInfo& info, const launcher::Verification& result,
                      bool game_running) {
    if (app.verifying) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Verificando os arquivos\u2026");
        placeAtRight(260);
        ImGui::PushStyleColor(ImGuiCol_PlotHistogram, palette::accent);
        ImGui::ProgressBar(static_cast<float>(app.verify_progress.load()), ImVec2(260, 0));
        ImGui::PopStyleColor();
        return;
    }
    if (!result.ran) return;
    std::string summary = launcher::verificationSummary(result);
    const std::string when = takenAt(result.taken_at);
    if (!when.empty()) summary += " (" + when + ")";
    statusLine(result.good() ? palette::positive : palette::warning, summary.c_str());
    const std::vector<std::string> shown = launcher::firstDamaged(result, kDamagedShown);
    const size_t damaged = result.missing.size() + result.changed.size();
    ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
    for (const std::string& path : shown) {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 28);
        fittedText(path, roomToRight(), Elide::Middle);
    }
    if (damaged > shown.size()) ImGui::Text("    \u2026 e mais %zu", damaged - shown.size());
    ImGui::PopStyleColor();
    if (!result.repair_error.empty() && result.repair_error != launcher::kRepairNeedsImage)
        statusLine(palette::warning, result.repair_error.c_str());
    if (!result.damaged()) return;
    if (game_running) {
        colouredText(palette::muted, "O reparo fica dispon\u00edvel quando o jogo terminar");
    } else if (info.exists) {
        ImGui::AlignTextToFramePadding();
        colouredText(palette::muted, "A ISO ainda est\u00e1 aqui: s\u00f3 os arquivos danificados s\u00e3o regravados");
        placeAtRight(150);
        if (ImGui::Button("Reparar", ImVec2(150, 0))) app.startRepair();
    } else {
        colouredText(palette::muted, launcher::kRepairNeedsImage);
    }
}

// The chosen image's file name, as the disc card names it.
std::string imageName(const std::string& path) { return launcher::toUtf8(launcher::fromUtf8(path).filename()); }

// After a failed extraction of another image, the tree of the one before is
// still in place: say so, and offer it back.
void wayBack(launcher::App& app, State& state) {
    const std::string earlier = app.earlierReadyImage();
    if (earlier.empty()) return;
    const std::string label = "Voltar para " + imageName(earlier);
    const float width = ImGui::CalcTextSize(label.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
    fittedText("Os arquivos de " + imageName(earlier) + " continuam prontos", roomToRight() - width, Elide::Middle);
    ImGui::PopStyleColor();
    placeAtRight(width);
    if (ImGui::Button(label.c_str(), ImVec2(width, 0))) chooseDiscImage(app, state, earlier);
}

void discCard(launcher::App& app, State& state, const launcher::DiscWatch& disc) {
    beginCard("disc", "ARQUIVOS DO DISCO");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Pasta");
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
    ImGui::Text("  %s", "o jogo l\u00ea os arquivos extra\u00eddos daqui");
    rightAligned(launcher::contract::kDiscDir);
    ImGui::PopStyleColor();
    ImGui::Separator();

    if (app.extracting) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Extraindo\u2026");
        placeAtRight(260);
        ImGui::PushStyleColor(ImGuiCol_PlotHistogram, palette::accent);
        ImGui::ProgressBar(static_cast<float>(app.progress.load()), ImVec2(260, 0));
        ImGui::PopStyleColor();
        endCard();
        return;
    }
    if (!disc.checkedFor(app.settings.iso)) {
        // The readiness comes with the image's check: until then neither is known.
        colouredText(palette::muted, "Verificando\u2026");
        endCard();
        return;
    }
    const bool ready = disc.ready;
    const bool game_running = app.pid != 0;  // the game reads the tree: nothing rewrites it meanwhile
    const std::string error = app.extractError();
    const launcher::Verification result = app.verificationCurrent() ? app.lastVerification() : launcher::Verification{};
    const std::string line =
        discLine({ready, result.damaged(), !ready && game_running && disc.image.valid, app.settings.iso, error});
    // A ready tree can be verified without the image; extracting again needs it, and no game running.
    const bool verify = ready && !app.verifying;
    const bool again = verify && disc.image.exists && !game_running;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float buttons = (verify ? 170 + spacing : 0) + (again ? 150 + spacing : 0);
    ImGui::AlignTextToFramePadding();
    fittedText(line, roomToRight() - buttons, Elide::End);
    if (verify) {
        placeAtRight((again ? 150 + spacing : 0) + 170);
        if (ImGui::Button("Verificar arquivos", ImVec2(170, 0))) app.startVerify();
    }
    if (again) {
        placeAtRight(150);
        if (ImGui::Button("Extrair de novo", ImVec2(150, 0))) app.startExtract();
    }
    // A failed extraction over a ready tree left that tree as it was: say both.
    if (ready && !error.empty() && app.extract_image == app.settings.iso)
        statusLine(palette::warning,
                   ("A nova extra\u00e7\u00e3o falhou (os arquivos de antes continuam): " + error).c_str());
    if (!ready && !error.empty() && app.extract_image == app.settings.iso) wayBack(app, state);
    if (ready) verificationRows(app, disc.image, result, game_running);
    endCard();
}

// What the last game left holding its lock, named, with the way to end it.
void leftoverRow(launcher::App& app) {
    std::string names;
    for (const launcher::App::Leftover& leftover : app.leftovers)
        names += (names.empty() ? "" : ", ") + leftover.name + " (" + std::to_string(leftover.pid) + ")";
    const std::string line = "O jogo terminou, mas deixou um processo aberto: " + names;
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, palette::warning);
    fittedText(line, roomToRight() - 170 - ImGui::GetStyle().ItemSpacing.x, Elide::End);
    ImGui::PopStyleColor();
    placeAtRight(170);
    if (ImGui::Button("Encerrar processo", ImVec2(170, 0))) app.endLeftovers();
}

void systemCard(launcher::App& app, State& state) {
    beginCard("sys", "SISTEMA");
    const bool built = app.runnerExists();
    const std::string problem = built ? app.runnerProblem() : std::string();
    const char* engine = !built ? launcher::contract::kEngineMissing : problem.empty() ? "encontrado" : problem.c_str();
    valueRow("Motor do jogo", engine, built && problem.empty() ? palette::positive : palette::warning);
    ImGui::Separator();
    const bool crashed = app.last_run_crashed && app.pid == 0;
    valueRow("Estado", app.status.newest().empty() ? "Pronto" : app.status.newest().c_str(), crashed ? palette::error : 0);
    ImGui::Separator();
    if (!app.game_logs_problem.empty()) {
        statusLine(palette::warning, app.game_logs_problem.c_str());
        ImGui::Separator();
    }
    if (!app.leftovers.empty() && app.pid == 0) {
        leftoverRow(app);
        ImGui::Separator();
    }
    // After a failed run: once more with the mods off and the default video, a way back in after a bad mod or
    // option; after a crash, the report to send with it.
    if (app.last_run_failed && app.pid == 0) {
        optionRow("Iniciar sem mods", "s\u00f3 desta vez: mods desligados e v\u00eddeo padr\u00e3o, nada \u00e9 salvo");
        if (crashed) {
            placeAtRight(150 + ImGui::GetStyle().ItemSpacing.x + 160);
            if (ImGui::Button("Salvar relat\u00f3rio", ImVec2(160, 0))) saveSupportReport(app, state);
        }
        placeAtRight(150);
        if (ImGui::Button("Jogar sem mods", ImVec2(150, 0))) app.launchSafe();
        if (crashed && !state.report_message.empty())
            statusLine(state.report_saved ? palette::positive : palette::warning, state.report_message.c_str());
        ImGui::Separator();
    }
    valueRow("Pasta do projeto", app.root.c_str(), palette::muted, Elide::Middle);
    endCard();
}

// "lido às 14:32:05": when the card last read the log.
std::string readAt() {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (localtime_r(&now, &local) == nullptr) return {};
    char text[32];
    std::strftime(text, sizeof text, "lido \u00e0s %H:%M:%S", &local);
    return text;
}

// Looks at the log file when the game starts or ends, when the card comes on
// screen, on "Atualizar", and about once a second while the game runs; reads it
// only when it changed, so an idle window stays idle.
void followLog(launcher::App& app, State& state, bool refresh) {
    const bool running = app.pid != 0;
    const double now = platformTime();
    const bool visit = state.log_drawn_frame != ImGui::GetFrameCount() - 1;
    state.log_drawn_frame = ImGui::GetFrameCount();
    const bool look = refresh || !state.log_loaded || visit || running != state.log_game_running ||
                      (running && now - state.log_checked_at >= kLogLookSeconds);
    if (!look) return;
    const bool started = running && !state.log_game_running;
    state.log_checked_at = now;
    state.log_game_running = running;
    const launcher::FileStamp stamp = launcher::fileStamp(launcher::fromUtf8(app.logPath()));
    if (state.log_loaded && stamp == state.log_stamp && !refresh) return;
    state.log_stamp = stamp;
    state.log_text = logTail(app.logPath());
    state.log_read_at = readAt();
    state.log_loaded = true;
    // A new run or a new visit opens at the newest line; otherwise the box keeps
    // to the end only when the player left it there.
    if (started || visit) state.log_follow = true;
    state.log_to_end = state.log_follow;
}

void logCard(launcher::App& app, State& state) {
    beginCard("log", nullptr);
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, palette::accent);
    ImGui::TextUnformatted("LOG DA \u00daLTIMA EXECU\u00c7\u00c3O");
    ImGui::PopStyleColor();
    placeAtRight(86);
    followLog(app, state, ImGui::Button("Atualizar", ImVec2(86, 0)));
    if (!state.log_read_at.empty()) {
        const float width = ImGui::CalcTextSize(state.log_read_at.c_str()).x;
        placeAtRight(86 + ImGui::GetStyle().ItemSpacing.x + width);
        colouredText(palette::muted, state.log_read_at.c_str());
    }
    ImGui::PushStyleColor(ImGuiCol_ChildBg, palette::background);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 8);
    ImGui::BeginChild("logtext", ImVec2(0, 190), ImGuiChildFlags_AlwaysUseWindowPadding);
    // Scrolled up by the player: the box stays where it was read until scrolled back down.
    if (!state.log_to_end) state.log_follow = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1;
    ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
    const std::string& shown = state.log_text.empty() ? std::string("(sem log ainda \u2014 inicie o jogo)") : state.log_text;
    ImGui::TextUnformatted(shown.c_str(), shown.c_str() + shown.size());
    ImGui::PopStyleColor();
    if (state.log_to_end) ImGui::SetScrollHereY(1.0f);
    state.log_to_end = false;
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    endCard();
}

}  // namespace

std::string discLine(const DiscLineFacts& f) {
    // While damage is known the image is needed again, to mend it.
    if (f.ready) return f.damaged ? "Extra\u00eddo, mas com arquivos danificados" : "Pronto: a ISO n\u00e3o \u00e9 mais necess\u00e1ria";
    if (f.waits_for_game) return "A extra\u00e7\u00e3o de " + imageName(f.image) + " come\u00e7a quando o jogo terminar";
    if (!f.error.empty()) return f.error;
    return "Escolha a ISO: ela \u00e9 extra\u00edda automaticamente";
}

std::string logTail(const std::string& path) {
    // A long-running game can leave a huge log: only its end is read.
    launcher::FileTail tail = launcher::readFileTail(launcher::fromUtf8(path), launcher::kLogTail);
    return tail.cut ? "\u2026" + tail.bytes : tail.bytes;
}

const launcher::DiscWatch& discStatus(const launcher::App& app, State& state) {
    app.refreshDiscWatch(state.disc, platformTime());
    return state.disc;
}

void pagePlay(launcher::App& app, State& state) {
    if (!state.iso_loaded) {
        std::snprintf(state.iso_buf, sizeof state.iso_buf, "%s", app.settings.iso.c_str());
        state.iso_loaded = true;
    }
    if (state.browsing) {
        drawImageBrowser(app, state);
        return;
    }
    discCard(app, state, imageCard(app, state));
    systemCard(app, state);

    logCard(app, state);
}

void chooseDiscImage(launcher::App& app, State& state, const std::string& path) {
    // A path the settings cannot keep is refused; "Estado" says why.
    if (app.chooseImage(path)) std::snprintf(state.iso_buf, sizeof state.iso_buf, "%s", path.c_str());
    closeImageBrowser(state);
    if (state.page != kPlayPage) {
        state.page = kPlayPage;
        state.fade = 0.0f;
    }
}

}  // namespace ui
