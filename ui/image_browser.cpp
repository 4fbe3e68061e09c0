// The image browser: places, a path bar and the folder's folders and disc
// images, each image with its check, in the Play page's column. What it lists
// and checks comes from launcher::ImageBrowser's worker; this file only draws
// and turns clicks, keys and pad buttons into steps.
#include "ui/image_browser.h"

#include "launcher/app.h"
#include "launcher/size_text.h"
#include "launcher/utf8_path.h"
#include "ui/pages.h"
#include "ui/palette.h"
#include "ui/platform.h"
#include "ui/ui.h"
#include "ui/widgets.h"

#include "imgui.h"
#include "imgui_internal.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace ui {

namespace {

constexpr float kRowHeight = 46;
constexpr float kButtonWidth = 118;

std::vector<launcher::BrowserPlace> places(const launcher::App& app, const State& state) {
    std::vector<launcher::BrowserPlace> all =
        launcher::browserPlaces(launcher::homeFolder(), state.browser.knownFolders(), app.root, app.settings.iso);
    const std::vector<launcher::BrowserPlace>& drives = state.browser.drives();
    all.insert(all.end(), drives.begin(), drives.end());
    return all;
}

void goTo(State& state, const std::string& folder) {
    state.browser_message.clear();
    state.browser.open({folder}, platformTime());
}

void goUp(State& state) {
    const std::string& here = state.browser.listing().folder;
    const std::string above = launcher::folderAbove(here, state.browser.drives());
    if (above.empty()) return;
    // The folder left is selected again in the one above: a drive by its root.
    const std::string left = launcher::toUtf8(launcher::fromUtf8(here).filename());
    state.browser_left = left.empty() ? here : left;
    goTo(state, above);
}

std::string entryPath(const State& state, const launcher::BrowserEntry& entry) {
    const std::string& here = state.browser.listing().folder;
    if (here == launcher::kComputerFolder) return entry.name;  // a drive's root
    return launcher::toUtf8(launcher::fromUtf8(here) / launcher::fromUtf8(entry.name));
}

// The image becomes the chosen one, as if its path had been typed or dropped;
// one the settings cannot keep is refused here, where the player is.
void choose(launcher::App& app, State& state, const launcher::BrowserEntry& entry) {
    const std::string path = entryPath(state, entry);
    if (const char* problem = launcher::imagePathProblem(path)) {
        state.browser_message = problem;
        return;
    }
    closeImageBrowser(state);
    chooseDiscImage(app, state, path);
}

void activate(launcher::App& app, State& state, const launcher::BrowserEntry& entry) {
    if (entry.folder)
        goTo(state, entryPath(state, entry));
    else
        choose(app, state, entry);
}

bool backPressed() {
    return ImGui::IsKeyPressed(ImGuiKey_Escape, 0, ImGuiKeyOwner_NoOwner) ||
           ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, 0, ImGuiKeyOwner_NoOwner);
}

// Esc or B closes the browser, as it closes a list, unless it only left the
// path bar; the frame must not also take the focus back to the sidebar.
bool handleBack(State& state) {
    if (!backPressed()) return false;
    if (state.browser_typing) return false;
    for (ImGuiKey key : {ImGuiKey_Escape, ImGuiKey_GamepadFaceRight})
        ImGui::SetKeyOwner(key, ImGui::GetID("browser"), ImGuiInputFlags_LockThisFrame);
    closeImageBrowser(state);
    state.focus_browse_button = 3;
    return true;
}

void drawFolderIcon(ImDrawList* dl, ImVec2 c, ImU32 colour) {
    dl->AddRectFilled(ImVec2(c.x - 9, c.y - 7), ImVec2(c.x - 1, c.y - 4), colour, 1.5f);
    dl->AddRectFilled(ImVec2(c.x - 9, c.y - 5), ImVec2(c.x + 9, c.y + 7), colour, 2);
}

void drawDiscIcon(ImDrawList* dl, ImVec2 c, ImU32 colour) {
    dl->AddCircle(c, 9, colour, 0, 1.8f);
    dl->AddCircleFilled(c, 2.5f, colour);
}

void placesRow(const launcher::App& app, State& state) {
    const std::string& here = state.browser.listing().folder;
    const float right = ImGui::GetContentRegionMax().x;
    bool first = true;
    for (const launcher::BrowserPlace& place : places(app, state)) {
        // Many drives wrap onto another line.
        const float width = ImGui::CalcTextSize(place.label.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
        if (!first) ImGui::SameLine();
        if (!first && ImGui::GetCursorPosX() + width > right) ImGui::NewLine();
        first = false;
        ImGui::PushID(place.path.c_str());
        const bool current =
            launcher::fromUtf8(place.path).lexically_normal() == launcher::fromUtf8(here).lexically_normal();
        if (current) ImGui::PushStyleColor(ImGuiCol_Button, palette::accent_24);
        if (ImGui::Button(place.label.c_str())) goTo(state, place.path);
        if (current) ImGui::PopStyleColor();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", place.path.c_str());
        ImGui::PopID();
    }
}

void pathRow(State& state) {
    const launcher::FolderListing& listing = state.browser.listing();
    if (ImGui::Button("Pasta acima", ImVec2(kButtonWidth, 0))) goUp(state);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // The bar follows the folder shown until the player types in it; Enter goes there.
    if (ImGui::InputTextWithHint("##folder", "Caminho de uma pasta", state.browser_path, sizeof state.browser_path,
                                 ImGuiInputTextFlags_EnterReturnsTrue))
        goTo(state, state.browser_path);
    state.browser_typing = ImGui::IsItemActive();
    if (!state.browser_typing && listing.folder != state.browser_path && state.browser_shown == listing.folder)
        std::snprintf(state.browser_path, sizeof state.browser_path, "%s", listing.folder.c_str());
}

// A new listing: the selection goes to the folder just left, else to the chosen
// image, else to the first entry, and the keyboard and pad focus go with it.
int selectInNewListing(const launcher::App& app, State& state) {
    const launcher::FolderListing& listing = state.browser.listing();
    const fs::path chosen_path = launcher::fromUtf8(app.settings.iso);
    const std::string chosen = launcher::toUtf8(chosen_path.filename());
    int selected = listing.entries.empty() ? -1 : 0;
    for (size_t i = 0; i < listing.entries.size(); ++i) {
        const launcher::BrowserEntry& entry = listing.entries[i];
        if ((entry.folder && entry.name == state.browser_left) ||
            (!entry.folder && entry.name == chosen && chosen_path.parent_path() == launcher::fromUtf8(listing.folder))) {
            selected = static_cast<int>(i);
            break;
        }
    }
    state.browser_left.clear();
    state.browser_shown = listing.folder;
    std::snprintf(state.browser_path, sizeof state.browser_path, "%s", listing.folder.c_str());
    state.browser_selected = selected >= 0 ? listing.entries[static_cast<size_t>(selected)].name : "";
    return selected;
}

// The row of the selected entry, -1 for none.
int selectedRow(const State& state) {
    const std::vector<launcher::BrowserEntry>& entries = state.browser.listing().entries;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == state.browser_selected) return static_cast<int>(i);
    return -1;
}

// Draws the row; returns whether its name had to be cut.
bool drawRow(ImDrawList* dl, const State& state, const launcher::BrowserEntry& entry, ImVec2 p, float width) {
    const float line = ImGui::GetTextLineHeight();
    const ImVec2 icon(p.x + 20, entry.folder ? p.y + kRowHeight / 2 : p.y + 6 + line / 2);
    if (entry.folder)
        drawFolderIcon(dl, icon, palette::muted);
    else
        drawDiscIcon(dl, icon, palette::muted);
    const float name_y = entry.folder ? p.y + (kRowHeight - line) / 2 : p.y + 6;
    const std::string size = entry.folder ? "" : launcher::sizeText(entry.stamp.size);
    const float size_width = ImGui::CalcTextSize(size.c_str()).x;
    const float name_right = p.x + width - size_width - 28;
    const std::string name = launcher::nameOnOneLine(entry.label.empty() ? entry.name : entry.label);
    ImGui::RenderTextEllipsis(dl, ImVec2(p.x + 40, name_y), ImVec2(name_right, name_y + line), name_right,
                              name.c_str(), nullptr, nullptr);
    const bool cut = ImGui::CalcTextSize(name.c_str()).x > name_right - (p.x + 40);
    if (entry.folder) return cut;
    dl->AddText(ImVec2(p.x + width - size_width - 12, name_y), palette::muted, size.c_str());

    const std::optional<launcher::IsoInfo> check = state.browser.check(entry);
    const ImU32 colour = !check ? palette::muted : check->valid ? palette::positive : palette::warning;
    const char* message = check ? check->message.c_str() : "Verificando\u2026";
    const float y = p.y + 8 + line;
    dl->AddCircleFilled(ImVec2(p.x + 46, y + line / 2), 4, colour);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::RenderTextEllipsis(dl, ImVec2(p.x + 58, y), ImVec2(p.x + width - 12, y + line), p.x + width - 12, message,
                              nullptr, nullptr);
    ImGui::PopStyleColor();
    return cut;
}

// The selected row stands out more than a hovered one: filled, outlined and
// marked at its left edge, as the sidebar marks its page.
void markSelected(ImDrawList* dl, ImVec2 p, float width) {
    const ImVec2 end(p.x + width, p.y + kRowHeight);
    dl->AddRectFilled(p, end, palette::accent_24, 6);
    dl->AddRect(p, end, palette::accent_47, 6, 0, 1);
    dl->AddRectFilled(ImVec2(p.x, p.y + 10), ImVec2(p.x + 3, end.y - 10), palette::accent, 1.5f);
}

// Page Up and Down, Home and End move within the list while a row has the
// focus: the keys are taken from Dear ImGui's own page moves, which would
// carry the focus on to the buttons under the list. Returns the row to go to, or -1.
int pageKeys(const State& state, ImGuiID list, float height) {
    constexpr ImGuiKey kKeys[] = {ImGuiKey_PageUp, ImGuiKey_PageDown, ImGuiKey_Home, ImGuiKey_End};
    if (!state.browser_row_focused) return -1;
    const int count = static_cast<int>(state.browser.listing().entries.size());
    const int current = selectedRow(state);
    const int page = std::max(1, static_cast<int>(height / (kRowHeight + 4)) - 1);
    int target = -1;
    for (ImGuiKey key : kKeys) {
        if (ImGui::IsKeyPressed(key, ImGuiInputFlags_Repeat, list) && count > 0)
            target = key == ImGuiKey_Home ? 0 : key == ImGuiKey_End ? count - 1 : std::clamp(current + (key == ImGuiKey_PageUp ? -page : page), 0, count - 1);
        ImGui::SetKeyOwner(key, list);
    }
    return target;
}

void entryList(launcher::App& app, State& state, float height) {
    const launcher::FolderListing& listing = state.browser.listing();
    const bool new_listing = listing.folder != state.browser_shown && !listing.folder.empty();
    // A click on nothing (the card's margin, the second click of a double click on
    // "Procurar…") leaves no focus, and the next arrow would start from the top of
    // the card: the keys go on from the selected entry instead, where it is scrolled.
    int focus_row = new_listing                ? selectInNewListing(app, state)
                    : ImGui::GetFocusID() == 0 ? selectedRow(state)
                    : -1;

    ImGui::PushStyleColor(ImGuiCol_ChildBg, palette::background);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 8);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
    ImGui::BeginChild("files", ImVec2(0, height), ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened);
    ImGui::PopStyleVar(2);
    if (new_listing && focus_row >= 0)
        ImGui::SetScrollY(std::max(0.0f, (kRowHeight + 4) * static_cast<float>(focus_row) - height / 3));
    if (const int paged = pageKeys(state, ImGui::GetID("pages"), height); paged >= 0) {
        focus_row = paged;
        state.browser_selected = listing.entries[static_cast<size_t>(paged)].name;
        // Scrolled just enough to show the row whole.
        const float top = (kRowHeight + 4) * static_cast<float>(paged);
        const float room = ImGui::GetWindowHeight() - 16;
        if (top < ImGui::GetScrollY())
            ImGui::SetScrollY(top);
        else if (top + kRowHeight > ImGui::GetScrollY() + room)
            ImGui::SetScrollY(top + kRowHeight - room);
    }
    bool row_focused = false;

    if (!listing.error.empty()) statusLine(palette::warning, listing.error.c_str());
    if (!state.browser_message.empty()) statusLine(palette::warning, state.browser_message.c_str());
    if (listing.folder.empty())
        colouredText(palette::muted, "Lendo a pasta\u2026");
    else if (listing.entries.empty() && listing.error.empty())
        colouredText(palette::muted, "Nenhuma pasta ou imagem de disco aqui");

    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 4));
    // The selected row draws its own mark; a hovered one only a faint wash.
    ImGui::PushStyleColor(ImGuiCol_Header, 0);
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, palette::accent_15);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const launcher::BrowserEntry* activated = nullptr;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(listing.entries.size()), kRowHeight + 4);
    if (focus_row >= 0) clipper.IncludeItemByIndex(focus_row);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const launcher::BrowserEntry& entry = listing.entries[static_cast<size_t>(i)];
            ImGui::PushID(i);
            const ImVec2 p = ImGui::GetCursorScreenPos();
            const float width = ImGui::GetContentRegionAvail().x;
            const bool selected = entry.name == state.browser_selected;
            if (ImGui::Selectable("##row", selected, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(0, kRowHeight))) {
                state.browser_selected = entry.name;
                // A click selects; a double click, Enter or A opens the folder or chooses the image.
                if (!ImGui::IsMouseReleased(ImGuiMouseButton_Left) || ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                    activated = &entry;
            }
            if (i == focus_row) ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
            const bool focused = ImGui::GetItemID() == ImGui::GetFocusID();
            // The keys and the pad move the selection with the focus, so "Escolher" takes the row they are on.
            if (focused && i != focus_row) state.browser_selected = entry.name;
            row_focused = row_focused || focused;
            if (entry.name == state.browser_selected) markSelected(dl, p, width);
            const bool hovered = ImGui::IsItemHovered();
            if (drawRow(dl, state, entry, p, width) && (hovered || (focused && ImGui::GetIO().NavVisible)))
                ImGui::SetTooltip("%s", entry.name.c_str());
            ImGui::PopID();
        }
    }
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar();
    ImGui::EndChild();
    ImGui::PopStyleColor();
    state.browser_row_focused = row_focused;
    if (activated != nullptr) activate(app, state, *activated);
}

const launcher::BrowserEntry* selectedEntry(const State& state) {
    const int row = selectedRow(state);
    return row >= 0 ? &state.browser.listing().entries[static_cast<size_t>(row)] : nullptr;
}

void footerRow(launcher::App& app, State& state) {
    const launcher::BrowserEntry* selected = selectedEntry(state);
    const bool image = selected != nullptr && !selected->folder;
    ImGui::AlignTextToFramePadding();
    colouredText(palette::muted, "Duplo clique, Enter ou A escolhe a imagem; Esc ou B volta");
    placeAtRight(2 * kButtonWidth + ImGui::GetStyle().ItemSpacing.x);
    if (ImGui::Button("Cancelar", ImVec2(kButtonWidth, 0))) closeImageBrowser(state);
    ImGui::SameLine();
    ImGui::BeginDisabled(!image);
    if (ImGui::Button("Escolher", ImVec2(kButtonWidth, 0)) && image) choose(app, state, *selected);
    ImGui::EndDisabled();
}

}  // namespace

void openImageBrowser(const launcher::App& app, State& state) {
    // Where the player was in this run, else the last folder used, home, the project.
    std::vector<std::string> candidates = {state.browser.folder(), launcher::lastFolderUsed(app.settings.iso),
                                           launcher::homeFolder(), app.root, "/"};
    candidates.erase(std::remove(candidates.begin(), candidates.end(), std::string()), candidates.end());
    state.browsing = true;
    state.browser_message.clear();
    state.browser_shown.clear();  // the listing that comes is selected and focused anew
    state.browser.open(std::move(candidates), platformTime());
}

void closeImageBrowser(State& state) {
    state.browsing = false;
    state.browser_typing = false;
}

void drawImageBrowser(launcher::App& app, State& state) {
    state.browser.update(platformTime());
    if (handleBack(state)) return;
    // Backspace, away from the path bar, goes up as in a file manager.
    if (!state.browser_typing && !ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed(ImGuiKey_Backspace, false))
        goUp(state);

    const float available = ImGui::GetContentRegionAvail().y;
    beginCard("browser", "PROCURAR A IMAGEM DO DISCO");
    placesRow(app, state);
    pathRow(state);
    const float row = ImGui::GetFrameHeightWithSpacing();
    // The list takes what the page has left below the bars, above the buttons.
    const float list_height = std::max(160.0f, available - ImGui::GetCursorPosY() - row - 16 - 6 - 8);
    entryList(app, state, list_height);
    if (state.browsing) footerRow(app, state);
    endCard();
}

bool imageBrowserWaiting(const State& state) { return state.browsing && state.browser.busy(); }

}  // namespace ui
