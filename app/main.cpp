// The launcher's window: opens it, prepares the GUI and its fonts, builds the
// model and runs the frame loop until the window is closed.
#include "app/command_line.h"
#include "app/console.h"
#include "app/font_fallback.h"
#include "app/os.h"
#include "app/pacing.h"
#include "app/shell.h"
#include "launcher/app.h"
#include "launcher/desktop_notice.h"
#include "launcher/file_io.h"
#include "launcher/launcher_log.h"
#include "launcher/project.h"
#include "launcher/utf8_path.h"
#include "launcher/version.h"
#include "launcher/window_claim.h"
#include "rlImGui.h"
#include "ui/palette.h"
#include "ui/platform.h"
#include "ui/ui.h"

#include "imgui.h"
#include "raylib.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

bool fileExists(const char* path) { return launcher::pathExists(launcher::fromUtf8(path)); }

// The window's clear colour is the interface's background, in raylib's form.
Color clearColour() {
    auto byte = [](int i) { return static_cast<unsigned char>(ui::palette::channel(ui::palette::background, i)); };
    return Color{byte(0), byte(1), byte(2), byte(3)};
}

// Said on standard error, in the launcher's log and, for a start from the
// menu that has no terminal, by the desktop's own notification or dialog.
int windowFailed(const std::string& root, const std::string& reason) {
    std::fprintf(stderr, "launcher: %s\n", reason.c_str());
    launcher::appendLauncherLog(root, "a janela n\u00e3o abriu: " + reason);
    const char* path = std::getenv("PATH");
    launcher::showDesktopNotice("Velmora Quenth", "O launcher n\u00e3o abriu: " + reason, path != nullptr ? path : "");
    return 1;
}

// Opens the window at the design size, fitted to the monitor, or at
// LAUNCHER_SIZE for a scripted run; empty, or why it could not open.
std::string openWindow() {
    if (std::string problem = shell::displayProblem(); !problem.empty()) return problem;
    SetTraceLogLevel(LOG_NONE);
    SetConfigFlags(FLAG_WINDOW_HIGHDPI | FLAG_VSYNC_HINT | FLAG_MSAA_4X_HINT | FLAG_WINDOW_RESIZABLE);
    InitWindow(shell::kDesignWidth, shell::kDesignHeight, "Velmora Quenth \u2014 Launcher");
    if (!IsWindowReady()) return shell::windowProblem();
    SetTraceLogLevel(LOG_WARNING);
    // raylib would stop the loop outright while minimized; the pacer sleeps it instead, heartbeat kept.
    SetWindowState(FLAG_WINDOW_ALWAYS_RUN);

    int monitor = GetCurrentMonitor();
    if (auto fitted = shell::fitToMonitor(GetMonitorWidth(monitor), GetMonitorHeight(monitor))) {
        SetWindowSize(fitted->width, fitted->height);
        SetWindowPosition(fitted->x, fitted->y);
    }
    SetWindowMinSize(640, 412);

    if (auto forced = shell::parseWindowSize(std::getenv("LAUNCHER_SIZE"))) {
        SetWindowMinSize(1, 1);
        SetWindowSize(forced->width, forced->height);
    }
    SetExitKey(0);
    SetTargetFPS(60);
    return {};
}

// The interface's three sizes of the system's font, each with a symbol font
// merged in where there is one; Dear ImGui's own font when any is missing.
void loadFonts(ImGuiIO& io, float dpi, ImFont* (&fonts)[3]) {
    const float sizes[3] = {16.0f, 20.0f, 40.0f};
    const char* listed_font = shell::findFontFile(fileExists);
    const std::string folder_font =
        listed_font != nullptr ? std::string() : shell::findFontInFolder(shell::systemFontFolder(), fileExists);
    if (const char* file = listed_font != nullptr ? listed_font : folder_font.empty() ? nullptr : folder_font.c_str()) {
        const char* symbols = shell::findSymbolFontFile(fileExists, file);
        for (int i = 0; i < 3; ++i) {
            fonts[i] = io.Fonts->AddFontFromFileTTF(file, sizes[i] * dpi);
            if (fonts[i] != nullptr && symbols != nullptr) {
                ImFontConfig merge;
                merge.MergeMode = true;
                io.Fonts->AddFontFromFileTTF(symbols, sizes[i] * dpi, &merge);
            }
            if (fonts[i] != nullptr) shell::addFallbackSource(fonts[i]);
        }
    }
    if (fonts[0] == nullptr || fonts[1] == nullptr || fonts[2] == nullptr) {
        for (ImFont*& font : fonts) font = io.Fonts->AddFontDefault();
    }
}

// Dear ImGui on the open window: navigation, fonts at the screen's scale, the theme.
void startInterface() {
    rlImGuiBeginInitImGui();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    // The whole window can be driven by arrows, Tab, Enter and Esc, or by a pad.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    float dpi = GetWindowScaleDPI().x;
    if (!(dpi > 0.0f)) dpi = 1.0f;

    ImFont* fonts[3] = {};
    loadFonts(io, dpi, fonts);
    io.FontDefault = fonts[0];
    io.FontGlobalScale = 1.0f / dpi;
    rlImGuiEndInitImGui();
    ui::applyTheme(fonts[0], fonts[1], fonts[2]);
}

// A disc image dropped on the window goes to the frame; anything else is let go.
bool takeDroppedFiles(launcher::App& app, ui::State& state) {
    if (!IsFileDropped()) return false;
    FilePathList dropped = LoadDroppedFiles();
    const std::string image = shell::droppedImage(std::vector<std::string>(dropped.paths, dropped.paths + dropped.count));
    if (!image.empty()) ui::onFileDropped(app, state, image);
    UnloadDroppedFiles(dropped);
    return true;
}

// LAUNCHER_FIRST_FRAME names a file that gets the wall-clock time of the first
// shown frame, in nanoseconds since 1970: how scripts/start_time.sh times a start.
void noteFirstFrame(const char* file) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    if (FILE* out = std::fopen(file, "w")) {
        std::fprintf(out, "%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fclose(out);
    }
}

// Draws frames until the window is closed, each at the pace the frame's facts
// allow; a scripted run (LAUNCHER_SHOT) saves its screenshot at frame 60 and ends.
// What the first frame does not show waits until it is on the screen: the
// window's icon, then the action icons one per frame.
void runFrames(launcher::App& app, ui::State& state, const std::string& window_icon_file) {
    const char* shot = std::getenv("LAUNCHER_SHOT");
    const char* const first_frame_note = std::getenv("LAUNCHER_FIRST_FRAME");
    const ImGuiIO& io = ImGui::GetIO();
    int shot_frames = 0;
    shell::Pacer pacer;
    bool screenshot_pending = false;
    bool shown = false, window_icon_set = false;
    while (!WindowShouldClose() && !shell::sessionEnding()) {
        if (shown && !window_icon_set) {
            ui::setWindowIcon(window_icon_file);
            window_icon_set = true;
        } else if (shown) {
            ui::loadNextIcon();
        }
        shell::FrameFacts facts;
        facts.dropped = takeDroppedFiles(app, state);
        facts.game_running = app.running();

        int sw = GetScreenWidth();
        int sh = GetScreenHeight();
        rlImGuiUiScale = shell::interfaceScale(sw, sh);
        rlImGuiBegin();
        float s = rlImGuiUiScale;
        facts.moving = ui::draw(app, state, static_cast<float>(sw) / s, static_cast<float>(sh) / s);

        facts.focused = IsWindowFocused();
        facts.visible = !IsWindowMinimized() && !IsWindowHidden();
        facts.width = sw;
        facts.height = sh;
        facts.input = rlImGuiHadInput();
        facts.typing = io.WantTextInput;
        facts.extracting = app.extracting || app.verifying;  // either moves a progress bar
        facts.pad = IsGamepadAvailable(0);
        facts.picture_changed = rlImGuiPictureChanged();
        // A scripted screenshot counts frames: all of them are drawn at full rate.
        const shell::Pace pace = shot != nullptr ? shell::Pace{} : shell::nextPace(pacer, facts, GetTime());
        rlImGuiSetEventWait(pace.wait);
        if (pace.draw) {
            BeginDrawing();
            ClearBackground(clearColour());
            rlImGuiEnd();
            EndDrawing();  // shows the frame, then sleeps there when the pace says so
            if (screenshot_pending) TakeScreenshot(shell::freeScreenshotName(fileExists).c_str());
            screenshot_pending = false;
            if (first_frame_note != nullptr && !shown) noteFirstFrame(first_frame_note);
            shown = true;
        } else {
            PollInputEvents();  // nothing new to show: only the sleep and the window's events
            // The window library saves a screenshot on F12 only when the key lands in
            // a frame it shows; one that lands here is saved with the next frame shown.
            screenshot_pending = screenshot_pending || IsKeyPressed(KEY_F12);
        }

        if (shot != nullptr && ++shot_frames == 60) {
            TakeScreenshot(shot);
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    shell::useParentConsole();
    launcher::setApplicationDirectoryQuery(shell::executableDirectory);
    const shell::CommandLine command_line = shell::parseCommandLine(shell::programArguments(argc, argv));
#ifdef SIGPIPE
    // Output into a pipe that was closed (`launcher --extract | head -1`) fails
    // quietly: the exit code stays the work's, never a death by SIGPIPE.
    if (command_line.command != shell::Command::Window) std::signal(SIGPIPE, SIG_IGN);
#endif
    if (shell::worksOnTheProject(command_line.command)) return shell::runConsole(command_line);
    if (command_line.command != shell::Command::Window) return shell::runWithoutWindow(command_line, stdout, stderr);

    const std::string root = launcher::projectRootFromHere();
    // A window already open on this project is brought to the front instead of a second one.
    const launcher::WindowClaim claim = launcher::claimProjectWindow(root);
    if (claim.held_elsewhere) {
        shell::bringToFront(launcher::claimedWindow(root, 10000));
        launcher::appendLauncherLog(root, "a janela j\u00e1 aberta neste projeto foi trazida para a frente");
        return 0;
    }
    std::string started = std::string("in\u00edcio: vers\u00e3o ") + launcher::kVersion;
    if (launcher::kRevision[0] != '\0') started += std::string(" (git ") + launcher::kRevision + ")";
    launcher::appendLauncherLog(root, started);

    // A logout or a closed terminal from here on ends the loop as the close control does, before it
    // even starts: the shutdown saves.
    shell::watchSessionEnd();
    if (const std::string problem = openWindow(); !problem.empty()) return windowFailed(root, problem);
    launcher::announceWindow(claim, shell::windowId());
    startInterface();

    auto app = std::make_unique<launcher::App>();
    const std::string assets = shell::assetsFolder(shell::executableDirectory(), app->root, fileExists);
    ui::setIconFolder(assets + "/icons");
    auto state = std::make_unique<ui::State>();
    state->page = shell::initialPage(std::getenv("LAUNCHER_PAGE"));

    // The settings are saved once, whichever way the run ends.
    bool saved = false;
    const auto saveOnce = [&] {
        if (saved) return;
        saved = true;
        app->save();
        launcher::appendLauncherLog(app->root, shell::sessionEnding() ? "sess\u00e3o encerrada" : "janela fechada");
    };
    shell::saveAtSessionEnd(saveOnce);

    runFrames(*app, *state, assets + "/" + shell::kAppIconFile);

    saveOnce();
    shell::sessionEndDone();
    rlImGuiShutdown();
    shell::closeFallbackFonts();
    CloseWindow();
    state.reset();
    app.reset();
    return 0;
}
