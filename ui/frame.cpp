// The window frame: sidebar with brand, navigation, configuration summary,
// status and play button; the header bar; the content area with the page.
#include "ui/frame.h"

#include "launcher/app.h"
#include "ui/image_browser.h"
#include "ui/pages.h"
#include "ui/palette.h"
#include "ui/platform.h"
#include "ui/ui.h"
#include "ui/widgets.h"

#include "imgui.h"
#include "imgui_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace ui {

namespace {

constexpr const char* kTitles[kPageCount] = {"Jogar", "V\u00eddeo", "Controles", "Mods", "Avan\u00e7ado", "Sobre"};
constexpr const char* kSubtitles[kPageCount] = {
    "Aponte para a imagem do disco e inicie.",
    "Janela, propor\u00e7\u00e3o e taxa de atualiza\u00e7\u00e3o do jogo.",
    "Escolha o dispositivo. No teclado, clique em uma tecla e pressione a nova.",
    "Pacotes em mods/<nome>/mod.ini: vari\u00e1veis de ambiente e comandos de instala\u00e7\u00e3o.",
    "Diagn\u00f3stico e o ambiente que ser\u00e1 passado ao jogo.",
    "Quem fez, vers\u00e3o e cr\u00e9ditos.",
};

constexpr float kSidebarWidth = 252;

// What the frame remembers from one frame to the next about the play button.
struct PlayState {
    bool hovered = false;
};

PlayState play_state;

// Pages outside the six tables are shown as the last one, About.
int tablePage(int page) { return page >= kPlayPage && page < kPageCount ? page : kAboutPage; }

void drawNavIcon(ImDrawList* dl, int page, ImVec2 c, ImU32 col) {
    const float t = 1.8f;
    switch (page) {
    case kPlayPage:
        dl->AddTriangleFilled(ImVec2(c.x - 5, c.y - 8), ImVec2(c.x - 5, c.y + 8), ImVec2(c.x + 8, c.y), col);
        break;
    case kVideoPage:
        dl->AddRect(ImVec2(c.x - 10, c.y - 8), ImVec2(c.x + 10, c.y + 5), col, 3, 0, t);
        dl->AddLine(ImVec2(c.x - 5, c.y + 9), ImVec2(c.x + 5, c.y + 9), col, t);
        break;
    case kControlsPage:
        dl->AddRect(ImVec2(c.x - 11, c.y - 6), ImVec2(c.x + 11, c.y + 6), col, 6, 0, t);
        dl->AddLine(ImVec2(c.x - 6, c.y - 2), ImVec2(c.x - 6, c.y + 2), col, t);
        dl->AddLine(ImVec2(c.x - 8, c.y), ImVec2(c.x - 4, c.y), col, t);
        dl->AddCircleFilled(ImVec2(c.x + 5, c.y - 1.5f), 1.8f, col);
        dl->AddCircleFilled(ImVec2(c.x + 8, c.y + 1.5f), 1.8f, col);
        break;
    case kModsPage:
        dl->AddRect(ImVec2(c.x - 8, c.y - 8), ImVec2(c.x - 1, c.y - 1), col, 2, 0, 2);
        dl->AddRect(ImVec2(c.x + 1, c.y - 8), ImVec2(c.x + 8, c.y - 1), col, 2, 0, 2);
        dl->AddRect(ImVec2(c.x - 8, c.y + 1), ImVec2(c.x - 1, c.y + 8), col, 2, 0, 2);
        dl->AddRectFilled(ImVec2(c.x + 1, c.y + 1), ImVec2(c.x + 8, c.y + 8), col, 2);
        break;
    case kAdvancedPage: {
        const float knobs[3] = {c.x - 4, c.x + 4, c.x};
        for (int k = 0; k < 3; ++k) {
            const float y = c.y - 7 + 7 * static_cast<float>(k);
            dl->AddLine(ImVec2(c.x - 10, y), ImVec2(c.x + 10, y), col, t);
            dl->AddCircleFilled(ImVec2(knobs[k], y), 3, col);
        }
        break;
    }
    default:
        dl->AddCircle(c, 10, col, 0, t);
        dl->AddLine(ImVec2(c.x, c.y - 1), ImVec2(c.x, c.y + 5), col, t);
        dl->AddCircleFilled(ImVec2(c.x, c.y - 5), 1.5f, col);
        break;
    }
}

void drawSidebar(ImDrawList* dl, float height) {
    dl->AddRectFilled(ImVec2(0, 0), ImVec2(kSidebarWidth, height), palette::sidebar);
    dl->AddLine(ImVec2(kSidebarWidth, 0), ImVec2(kSidebarWidth, height), palette::line);
    dl->AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(kSidebarWidth, 200), palette::glow, palette::sidebar,
                                palette::sidebar, palette::sidebar);
    dl->AddRectFilled(ImVec2(26, 32), ImVec2(32, 76), palette::accent, 2);

    ImGui::SetCursorPos(ImVec2(48, 26));
    ImGui::PushFont(fontLarge(), fitSize(fontLarge(), 44, "VELMORA", 190));
    ImGui::TextUnformatted("VELMORA");
    ImGui::PopFont();
    const char* subtitle = "Q U E N T H  \u00b7  R E C O M P";
    ImGui::SetCursorPos(ImVec2(50, ImGui::GetCursorPosY() - 4));
    ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
    ImGui::PushFont(nullptr, fitSize(ImGui::GetFont(), 22, subtitle, 188));
    ImGui::TextUnformatted(subtitle);
    ImGui::PopFont();
    ImGui::PopStyleColor();
    ImGui::SetCursorPos(ImVec2(50, ImGui::GetCursorPosY() + 3));
    ImGui::PushStyleColor(ImGuiCol_Text, palette::faint);
    ImGui::PushFont(nullptr, 22);
    ImGui::TextUnformatted("por Orvell");
    ImGui::PopFont();
    ImGui::PopStyleColor();
}

// Returns whether one of the items has the keyboard and pad focus.
bool drawNavigation(ImDrawList* dl, State& state) {
    bool focused = false;
    const float py = anim(ImGui::GetID("navpill"), navItemTop(tablePage(state.page)), 14);
    dl->AddRectFilled(ImVec2(14, py), ImVec2(238, py + 44), palette::accent_15, 10);
    dl->AddRect(ImVec2(14, py), ImVec2(238, py + 44), palette::accent_35, 10, 0, 1);
    dl->AddRectFilled(ImVec2(0, py + 10), ImVec2(4, py + 34), palette::accent, 2);

    for (int i = 0; i < kPageCount; ++i) {
        ImGui::SetCursorPos(ImVec2(14, navItemTop(i)));
        ImGui::PushID(i);
        const ImVec2 p = ImGui::GetCursorScreenPos();
        if (ImGui::InvisibleButton("n", ImVec2(224, 44), ImGuiButtonFlags_EnableNav) && i != state.page) {
            state.page = i;
            state.fade = 0;
            state.capture_action = -1;
        }
        if (i == tablePage(state.page)) ImGui::SetItemDefaultFocus();  // where the keyboard starts
        if (ImGui::GetItemID() == ImGui::GetFocusID()) focused = true;
        focusMark(ImGui::GetItemID(), p, ImVec2(p.x + 224, p.y + 44), 10);
        const bool hovered = ImGui::IsItemHovered();
        const float sel = anim(ImGui::GetID("sel"), i == state.page ? 1.0f : 0.0f, 14);
        const float hov = anim(ImGui::GetID("hov"), hovered ? 1.0f : 0.0f, 20);
        if (hov > 0.01f)
            dl->AddRectFilled(p, ImVec2(p.x + 224, p.y + 44),
                              IM_COL32(255, 255, 255, static_cast<int>((1 - sel) * hov * 12)), 10);
        const ImU32 base = hovered ? palette::text : palette::muted;
        const float s = std::clamp(sel, 0.0f, 1.0f);
        drawNavIcon(dl, i, ImVec2(p.x + 28, p.y + 22), palette::mix(base, palette::accent, s));
        const float h = ImGui::CalcTextSize(kTitles[i]).y;
        dl->AddText(ImVec2(p.x + 54, p.y + (44 - h) / 2), palette::mix(base, palette::text, s), kTitles[i]);
        ImGui::PopID();
    }
    return focused;
}

PlayFacts playFacts(const launcher::App& app, const launcher::DiscWatch& disc, bool running) {
    PlayFacts facts;
    facts.running = running;
    facts.stopping = app.stopping;
    facts.extracting = app.extracting;
    facts.progress = app.progress;
    facts.verifying = app.verifying;
    facts.built = app.runnerExists();
    facts.runner_problem = facts.built && !app.runnerProblem().empty();
    facts.ready = disc.ready;
    facts.damaged = disc.ready && app.verificationCurrent() && app.lastVerification().damaged();
    facts.extraction_failed = app.extract_image == app.settings.iso && !app.extractError().empty();
    facts.image_valid = disc.image.valid;
    return facts;
}

void drawStatus(ImDrawList* dl, launcher::App& app, const PlayFacts& facts, float height) {
    const PlayStateLine line = playStateLine(facts);
    const bool running = line.tone == PlayTone::running;
    dl->AddRectFilled(ImVec2(0, height - 124), ImVec2(kSidebarWidth, height), palette::status_panel);
    dl->AddLine(ImVec2(0, height - 124), ImVec2(kSidebarWidth, height - 124), palette::line);
    const ImVec2 dot(20, height - 94);
    dl->AddCircleFilled(dot, 4, running ? palette::positive : line.tone == PlayTone::calm ? palette::muted : palette::warning);
    if (running) {
        // The light pulses for someone looking; behind the game it holds still, so the window needs no redrawing.
        const float pulse = windowFocused() ? 0.5f + 0.5f * std::sin(4.0f * static_cast<float>(platformTime())) : 0.5f;
        dl->AddCircle(dot, 4 + 3 * pulse, palette::positive_ring, 0, 1.5f);
    }
    // A runner that has not ended ten seconds after ENCERRAR: the one way to end it at once.
    if (running && app.forceOffered()) {
        ImGui::SetCursorPos(ImVec2(30, height - 108));
        ImGui::PushStyleColor(ImGuiCol_Button, palette::control);
        if (ImGui::Button("For\u00e7ar encerramento", ImVec2(208, 28))) app.forceStop();
        ImGui::PopStyleColor();
        return;
    }
    dl->AddText(ImVec2(34, height - 94 - ImGui::GetTextLineHeight() / 2), running ? palette::text : palette::muted,
                line.text.c_str());
}

// The model's work that waits for no click, done once per frame before the
// play button is drawn.
void advancePlay(launcher::App& app, State& state, bool running) {
    app.updateStatus();
    // A newly chosen valid image is extracted at once, once per path (after a running
    // verification, and after a running game, which reads the tree).
    // The check of a new path comes from the watch's worker a few frames later.
    if (!running && app.imageAwaitsExtraction()) {
        const launcher::DiscWatch& disc = discStatus(app, state);
        if (disc.checkedFor(app.settings.iso)) app.extractChosenImage(disc.image.valid, disc.ready);
    }
    app.finishPendingLaunch();
}

// A click on the play button: nothing while extracting or while the game is
// being ended (it was asked once), else stop or launch.
void pressPlay(launcher::App& app, bool running) {
    if (app.extracting) return;
    if (running)
        app.stop();
    else
        app.launchWhenReady();
}

void drawPlayButton(launcher::App& app, bool running, float height) {
    ImGui::SetCursorPos(ImVec2(14, height - 66));
    ImGui::PushFont(fontMedium(), fitSize(fontMedium(), 38, "EXTRAINDO 100%", 200));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 12);
    const float hv = std::clamp(anim(ImGui::GetID("playhov"), play_state.hovered ? 1.0f : 0.0f, 18), 0.0f, 1.0f);
    const ImU32 colour = running ? hoverShadeColour(hv) : palette::mix(palette::accent, palette::bright_accent, hv);
    ImGui::PushStyleColor(ImGuiCol_Button, colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, palette::pressed_accent);

    const std::string label = playLabel(app.extracting, app.progress, running, running && app.stopping);
    // One id whatever its label, so the keyboard and pad focus stays on it from JOGAR to ENCERRAR.
    if (ImGui::Button((label + "###play").c_str(), ImVec2(224, 52))) pressPlay(app, running);
    play_state.hovered = ImGui::IsItemHovered();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar();
    ImGui::PopFont();
}

void drawConfiguration(ImDrawList* dl, const launcher::App& app, float height) {
    const std::optional<float> top = configurationPanelTop(height);
    if (!top) return;
    const float y0 = *top;
    const std::array<ConfigurationRow, 5> rows = configurationRows(app);
    static const char* const labels[5] = {"Janela", "Quadros", "Gr\u00e1ficos", "Propor\u00e7\u00e3o", "Mods"};
    // What does not fit beside a value goes on one line under the rows, which close up for it.
    std::string notes;
    bool next_run = false;
    for (const ConfigurationRow& row : rows) {
        if (!row.note.empty()) notes += (notes.empty() ? "" : " \u00b7 ") + row.note;
        next_run = next_run || row.next_run;
    }
    if (next_run) notes += (notes.empty() ? "" : " \u00b7 ") + std::string("* na pr\u00f3xima partida");
    const float first = notes.empty() ? 42 : 38;
    const float step = notes.empty() ? 24 : 22;
    dl->AddRectFilled(ImVec2(14, y0), ImVec2(238, y0 + 168), palette::card, 10);
    dl->AddRect(ImVec2(14, y0), ImVec2(238, y0 + 168), palette::line, 10, 0, 1);
    dl->AddText(ImVec2(28, y0 + 12), palette::accent, "CONFIGURA\u00c7\u00c3O ATUAL");
    for (int k = 0; k < 5; ++k) {
        const float y = y0 + first + step * static_cast<float>(k);
        const std::string value = rows[k].next_run ? rows[k].value + "*" : rows[k].value;
        dl->AddText(ImVec2(28, y), palette::muted, labels[k]);
        dl->AddText(ImVec2(224 - ImGui::CalcTextSize(value.c_str()).x, y),
                    rows[k].next_run ? palette::warning : palette::text, value.c_str());
    }
    if (notes.empty()) return;
    const float size = fitSize(ImGui::GetFont(), ImGui::GetFontSize(), notes.c_str(), 196);
    const float width = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, notes.c_str()).x;
    dl->AddText(ImGui::GetFont(), size, ImVec2(224 - width, y0 + first + step * 5), next_run ? palette::warning : palette::muted,
                notes.c_str());
}

void drawHeader(ImDrawList* dl, launcher::App& app, State& state, float width) {
    dl->AddRectFilled(ImVec2(kSidebarWidth, 0), ImVec2(width, 100), palette::header_bar);
    dl->AddLine(ImVec2(kSidebarWidth, 100), ImVec2(width, 100), palette::line);
    dl->AddRectFilled(ImVec2(270, 98), ImVec2(270 + 48 * state.fade, 100), palette::accent);

    const int page = tablePage(state.page);
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, state.fade);
    ImGui::SetCursorPos(ImVec2(270 - 16 * (1 - state.fade), 20));
    ImGui::PushFont(fontLarge(), 52);
    ImGui::TextUnformatted(kTitles[page]);
    ImGui::PopFont();
    ImGui::SetCursorPos(ImVec2(272, ImGui::GetCursorPosY() - 2));
    ImGui::PushStyleColor(ImGuiCol_Text, palette::muted);
    ImGui::TextUnformatted(kSubtitles[page]);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();

    const bool controls = state.page == kControlsPage && app.settings.device == 0;
    if (controls || state.page == kModsPage) {
        ImGui::SetCursorPos(ImVec2(width - 200, 34));
        ImGui::PushStyleColor(ImGuiCol_Button, palette::control);
        if (ImGui::Button(controls ? "Restaurar padr\u00e3o" : "Recarregar", ImVec2(170, 40))) {
            if (controls)
                app.resetKeys();
            else
                app.scanMods();
        }
        ImGui::PopStyleColor();
    }
}

// The page is one stop for the keyboard and the pad beside the sidebar: reaching
// it (Right, or Tab) goes straight to its controls, where the focus last was;
// Esc or B there brings the focus back to the page's item in the sidebar.
bool backPressed() {
    return ImGui::IsKeyPressed(ImGuiKey_Escape, 0, ImGuiKeyOwner_NoOwner) ||
           ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, 0, ImGuiKeyOwner_NoOwner);
}

bool rightPressed() {
    for (ImGuiKey key : {ImGuiKey_RightArrow, ImGuiKey_GamepadDpadRight, ImGuiKey_GamepadLStickRight})
        if (ImGui::IsKeyPressed(key, 0, ImGuiKeyOwner_NoOwner)) return true;
    return false;
}

// Called first thing inside the page's column, before its controls. Right from
// the sidebar is handled here: the page lies beside the items, but Dear ImGui's
// spatial scoring only looks straight across, where a page may have nothing.
// Returns whether it entered.
bool enterPage(ImGuiWindow* page_column, bool sidebar_focused) {
    const bool from_sidebar = sidebar_focused && rightPressed();
    const bool on_page = ImGui::GetFocusID() != 0 && ImGui::GetFocusID() == page_column->ChildId && !backPressed();
    if (!from_sidebar && !on_page) return false;
    if (from_sidebar) ImGui::NavMoveRequestCancel();
    ImGui::FocusWindow(page_column);
    ImGui::NavInitWindow(page_column, false);
    ImGui::SetNavCursorVisible(true);
    return true;
}

// Called in the root window once the page is drawn. Esc and B first close a
// list or let go of a slider; once Dear ImGui has left the page (or dropped a
// focus it had nothing to do with), the focus goes to the page's item. So it
// does when the page just entered has nothing to focus (About).
void backToSidebar(const State& state, ImGuiWindow* page_column, bool entered) {
    const ImGuiWindow* focus_window = GImGui->NavWindow;
    const bool left_page = focus_window == nullptr || focus_window->RootWindowForNav != page_column;
    const bool empty_page = entered && page_column->DC.NavLayersActiveMaskNext == 0;
    if ((backPressed() && state.capture_action < 0 && left_page) || empty_page) {
        ImGui::PushID(tablePage(state.page));
        ImGui::SetFocusID(ImGui::GetID("n"), ImGui::GetCurrentWindow());
        ImGui::PopID();
        ImGui::SetNavCursorVisible(true);
    }
}

void drawPageBody(launcher::App& app, State& state) {
    switch (state.page) {
    case kPlayPage: pagePlay(app, state); break;
    case kVideoPage: pageVideo(app); break;
    case kControlsPage: pageControls(app, state); break;
    case kModsPage: pageMods(app); break;
    case kAdvancedPage: pageAdvanced(app, state); break;
    default: pageAbout(); break;
    }
}

}  // namespace

float navItemTop(int i) { return 146.0f + 46.0f * static_cast<float>(i) + (i >= 4 ? 14.0f : 0.0f); }

std::optional<float> configurationPanelTop(float height) {
    const float y0 = height - 308;
    if (y0 > 446) return y0;
    return std::nullopt;
}

namespace {

// The rows' values for these options and this many mods on.
std::array<std::string, 5> configurationValues(const launcher::Settings& s, long enabled) {
    const launcher::WindowSize window = launcher::windowSize(s);
    char buffer[5][64];
    std::snprintf(buffer[0], 64, "%d \u00d7 %d%s", window.w, window.h, s.fullscreen ? " \u00b7 cheia" : "");
    std::snprintf(buffer[1], 64, "%d fps", s.tick_rate);
    std::snprintf(buffer[2], 64, "Nativo \u00b7 %d\u00d7", s.internal_scale);
    std::snprintf(buffer[3], 64, "%s", s.widescreen ? "16:9" : "4:3");
    std::snprintf(buffer[4], 64, "%ld %s", enabled, enabled == 1 ? "ativo" : "ativos");
    return {buffer[0], buffer[1], buffer[2], buffer[3], buffer[4]};
}

}  // namespace

std::array<ConfigurationRow, 5> configurationRows(const launcher::App& app) {
    constexpr int kGraphics = 2, kMods = 4;
    const long enabled = std::count_if(app.mods.begin(), app.mods.end(), [](const auto& m) { return m.enabled; });
    const std::array<std::string, 5> now = configurationValues(app.settings, enabled);
    std::array<ConfigurationRow, 5> rows;
    for (size_t k = 0; k < rows.size(); ++k) rows[k].value = now[k];
    if (!app.nativeRendererAvailable()) {
        rows[kGraphics].value = "Nativo";
        rows[kGraphics].note = "(m\u00f3dulo n\u00e3o encontrado)";
    }
    const launcher::App::GameStart& game = app.game_start;
    if (app.pid == 0 || !game.known) return rows;
    const std::array<std::string, 5> started = configurationValues(game.settings, game.mods);
    for (size_t k = 0; k < rows.size(); ++k) rows[k].next_run = now[k] != started[k];
    if (game.safe) {
        rows[kMods] = {"0 ativos", "(sem mods nesta partida)", false};
    }
    return rows;
}

PlayStateLine playStateLine(const PlayFacts& f) {
    if (f.running) return {f.stopping ? "Encerrando o jogo\u2026" : "Jogo em execu\u00e7\u00e3o", PlayTone::running};
    if (f.extracting) {
        char text[32];
        std::snprintf(text, sizeof text, "Extraindo %d %%", static_cast<int>(f.progress * 100));
        return {text, PlayTone::calm};
    }
    if (f.verifying) return {"Verificando os arquivos", PlayTone::calm};
    if (!f.built) return {"Motor n\u00e3o compilado", PlayTone::problem};
    if (f.runner_problem) return {"Motor sem permiss\u00e3o", PlayTone::problem};
    if (f.ready) return f.damaged ? PlayStateLine{"Arquivos do disco danificados", PlayTone::problem}
                                  : PlayStateLine{"Pronto para jogar", PlayTone::calm};
    if (f.extraction_failed) return {"A extra\u00e7\u00e3o falhou", PlayTone::problem};
    // JOGAR extracts a valid image first, then plays.
    if (f.image_valid) return {"Pronto para extrair", PlayTone::calm};
    return {"Escolha a imagem do disco", PlayTone::problem};
}

void resetFrameState() { play_state = {}; }

// Routed by the file's kind: every file is taken as a disc image for now (a mod
// archive would go to the Mods page).
void onFileDropped(launcher::App& app, State& state, const std::string& path) { chooseDiscImage(app, state, path); }

std::string playLabel(bool extracting, double progress, bool running, bool stopping) {
    char label[32];
    if (extracting)
        std::snprintf(label, sizeof label, "EXTRAINDO %d%%", static_cast<int>(progress * 100));
    else
        std::snprintf(label, sizeof label, "%s", stopping ? "ENCERRANDO\u2026" : running ? "ENCERRAR" : "JOGAR");
    return label;
}

bool draw(launcher::App& app, State& state, float width, float height) {
    const unsigned anim_steps = animSteps();
    state.fade += (1 - state.fade) * (1 - std::exp(-9 * ImGui::GetIO().DeltaTime));
    if (state.fade > 0.995f) state.fade = 1;

    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::Begin("root", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    drawSidebar(dl, height);
    const bool sidebar_focused = drawNavigation(dl, state);
    const bool running = app.running();
    advancePlay(app, state, running);
    drawStatus(dl, app, playFacts(app, discStatus(app, state), running), height);
    drawPlayButton(app, running, height);
    drawConfiguration(dl, app, height);
    drawHeader(dl, app, state, width);

    ImGui::SetCursorPos(ImVec2(kSidebarWidth, 101));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18, 24));
    ImGui::BeginChild("content", ImVec2(width - kSidebarWidth, height - 101),
                      ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened, ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    ImGui::PushID(state.page);
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, state.fade);
    ImGui::BeginChild("col", ImVec2(ImGui::GetContentRegionAvail().x, 0), 0, ImGuiWindowFlags_NoBackground);
    ImGuiWindow* page_column = ImGui::GetCurrentWindow();
    const bool entered = enterPage(page_column, sidebar_focused);
    drawPageBody(app, state);
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopID();
    ImGui::EndChild();
    backToSidebar(state, page_column, entered);
    ImGui::End();
    return state.fade < 1 || animSteps() != anim_steps || imageBrowserWaiting(state) || state.disc.waiting();
}

}  // namespace ui
