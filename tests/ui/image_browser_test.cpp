#include "launcher/size_text.h"
// The image browser in the window, driven by the mouse, the keyboard and a
// pad: it opens from "Procurar…", walks folders and chooses an image, which
// then is the chosen image exactly as a typed path is.
#include "launcher/app.h"
#include "support/iso_image.h"
#include "support/temp_dir.h"
#include "ui/headless_gui.h"
#include "ui/image_browser.h"
#include "ui/launcher_window.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <thread>

namespace fs = std::filesystem;
using testing_support::writeBootImage;
using testing_support::writeFile;

namespace {

class ImageBrowserWindow : public testing_support::LauncherWindow {
protected:
    void SetUp() override {
        LauncherWindow::SetUp();
        const char* home = std::getenv("HOME");
        saved_home_ = home != nullptr ? home : "";
        setenv("HOME", (tmp / "casa").c_str(), 1);
        fs::create_directories(tmp / "casa");
        fs::create_directories(tmp / "discos/mais");
        writeBootImage(tmp / "discos/jogo.iso", "SLUS_909.09");
        writeBootImage(tmp / "discos/outro.iso", "SLES_555.55");
        writeBootImage(tmp / "discos/mais/fundo.iso", "SLUS_909.09");
        gui.frames(2);
    }
    void TearDown() override {
        setenv("HOME", saved_home_.c_str(), 1);
        LauncherWindow::TearDown();
    }
    // Draws frames until the browser shows the folder it was sent to with every image checked.
    void settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            gui.frames();
            if (!state.browser.busy() && state.browser_shown == state.browser.listing().folder &&
                !state.browser_shown.empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(state.browser.busy());
        gui.frames(2);
    }
    int rowOf(const std::string& name) {
        const auto& entries = state.browser.listing().entries;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name) return static_cast<int>(i);
        ADD_FAILURE() << name << " is not listed";
        return 0;
    }
    void openBrowser() {
        gui.clickOn("Procurar\u2026");
        ASSERT_TRUE(state.browsing);
        settle();
    }

private:
    std::string saved_home_;
};

TEST_F(ImageBrowserWindow, OpensInTheLastFolderAndChoosesLikeTyping) {
    app->settings.iso = (tmp / "discos/antiga.iso").string();  // gone, but its folder is the last one used
    state.iso_loaded = false;
    gui.frames(2);
    openBrowser();
    EXPECT_EQ(state.browser.listing().folder, (tmp / "discos").string());
    EXPECT_FALSE(gui.has("Extrair de novo")) << "the browser takes the place of the page's cards";
    ASSERT_EQ(gui.count("##row"), 3);
    EXPECT_EQ(state.browser_selected, "mais") << "the first entry is selected";
    EXPECT_EQ(state.browser.check(state.browser.listing().entries[1])->valid, true);
    EXPECT_EQ(state.browser.check(state.browser.listing().entries[2])->valid, false);

    // One click selects, "Escolher" chooses.
    gui.clickOn("##row", rowOf("jogo.iso"));
    EXPECT_TRUE(state.browsing);
    EXPECT_EQ(state.browser_selected, "jogo.iso");
    EXPECT_EQ(app->settings.iso, (tmp / "discos/antiga.iso").string());
    gui.clickOn("Escolher");
    EXPECT_FALSE(state.browsing);

    // The same as typing the path: the setting, the field, and the extraction that follows by itself.
    const std::string chosen = (tmp / "discos/jogo.iso").string();
    EXPECT_EQ(app->settings.iso, chosen);
    EXPECT_STREQ(state.iso_buf, chosen.c_str());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((app->extracting || !app->discReady()) && std::chrono::steady_clock::now() < deadline) gui.frames();
    EXPECT_TRUE(app->discReady()) << app->extractError();
    framesUntil([this] { return state.disc.ready; });  // the watch's worker sees the new tree
    gui.frames(3);
    EXPECT_TRUE(gui.has("Extrair de novo"));
}

TEST_F(ImageBrowserWindow, DoubleClicksWalkFoldersAndPlacesJump) {
    app->settings.iso = (tmp / "discos/jogo.iso").string();
    openBrowser();
    EXPECT_EQ(state.browser_selected, "jogo.iso") << "the chosen image is selected in its folder";
    const ImVec2 folder = gui.centerOf("##row", rowOf("mais"));
    gui.click(folder.x, folder.y);
    gui.click(folder.x, folder.y);
    settle();
    EXPECT_EQ(state.browser.listing().folder, (tmp / "discos/mais").string());
    EXPECT_STREQ(state.browser_path, (tmp / "discos/mais").c_str()) << "the path bar follows";

    gui.clickOn("Pasta acima");
    settle();
    EXPECT_EQ(state.browser.listing().folder, (tmp / "discos").string());
    EXPECT_EQ(state.browser_selected, "mais") << "the folder just left";

    gui.clickOn("Pasta pessoal");
    settle();
    EXPECT_EQ(state.browser.listing().folder, (tmp / "casa").string());
    EXPECT_TRUE(state.browser.listing().entries.empty());
    EXPECT_EQ(state.browser.listing().error, "");
    gui.clickOn("Pasta do projeto");
    settle();
    EXPECT_EQ(state.browser.listing().folder, tmp.path().string());
    gui.clickOn("\u00daltima pasta");
    settle();
    EXPECT_EQ(state.browser.listing().folder, (tmp / "discos").string());

    // The path bar: a folder typed and Enter.
    gui.clickOn("##folder");
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, true);
    gui.pressKey(ImGuiKey_A);
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, false);
    gui.type((tmp / "discos/mais").string());
    gui.pressKey(ImGuiKey_Enter);
    settle();
    EXPECT_EQ(state.browser.listing().folder, (tmp / "discos/mais").string());
    gui.clickOn("##folder");
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, true);
    gui.pressKey(ImGuiKey_A);
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, false);
    gui.type((tmp / "sumiu").string());
    gui.pressKey(ImGuiKey_Enter);
    settle();
    EXPECT_EQ(state.browser.listing().error, "Pasta n\u00e3o encontrada: " + (tmp / "sumiu").string());
    gui.clickOn("\u00daltima pasta");
    settle();

    const ImVec2 image = gui.centerOf("##row", rowOf("outro.iso"));
    gui.click(image.x, image.y);
    gui.click(image.x, image.y);
    EXPECT_FALSE(state.browsing);
    EXPECT_EQ(app->settings.iso, (tmp / "discos/outro.iso").string()) << "another disc is accepted as typing it would be";

    openBrowser();
    EXPECT_EQ(state.browser.listing().folder, (tmp / "discos").string()) << "back where the player was";
    gui.clickOn("Cancelar");
    EXPECT_FALSE(state.browsing);
    EXPECT_EQ(app->settings.iso, (tmp / "discos/outro.iso").string());
}

struct Device {
    const char* name;
    ImGuiKey up, act, back;
};

void PrintTo(const Device& device, std::ostream* out) { *out << device.name; }

class ImageBrowserByKeys : public ImageBrowserWindow, public ::testing::WithParamInterface<Device> {};

TEST_P(ImageBrowserByKeys, WalkChooseAndClose) {
    const Device device = GetParam();
    app->settings.iso = (tmp / "discos/outro.iso").string();
    state.iso_loaded = false;
    gui.frames(2);
    openBrowser();
    EXPECT_TRUE(gui.focusOn("##row", rowOf("outro.iso"))) << "the focus starts on the selected entry";

    // Up to the folder and into it, then back up with Backspace (keyboard) or "Pasta acima".
    gui.pressKey(device.up);
    gui.pressKey(device.up);
    ASSERT_TRUE(gui.focusOn("##row", rowOf("mais")));
    gui.pressKey(device.act);
    settle();
    EXPECT_EQ(state.browser.listing().folder, (tmp / "discos/mais").string());
    EXPECT_TRUE(gui.focusOn("##row", 0)) << "the focus goes into the new folder";
    if (device.back == ImGuiKey_Escape)
        gui.pressKey(ImGuiKey_Backspace);
    else
        gui.clickOn("Pasta acima");
    settle();
    EXPECT_EQ(state.browser.listing().folder, (tmp / "discos").string());
    EXPECT_TRUE(gui.focusOn("##row", rowOf("mais"))) << "on the folder just left";

    // Esc or B closes the browser and leaves the focus on "Procurar…", not in the sidebar.
    gui.pressKey(device.back);
    EXPECT_FALSE(state.browsing);
    gui.frames(2);
    EXPECT_TRUE(gui.focusOn("Procurar\u2026")) << gui.focusLabel();
    EXPECT_EQ(app->settings.iso, (tmp / "discos/outro.iso").string());

    // Acting on "Procurar…" opens it again; up to the game's image and act chooses it.
    gui.pressKey(device.act);
    ASSERT_TRUE(state.browsing);
    settle();
    ASSERT_TRUE(gui.focusOn("##row", rowOf("outro.iso")));
    gui.pressKey(device.up);
    ASSERT_TRUE(gui.focusOn("##row", rowOf("jogo.iso")));
    gui.pressKey(device.act);
    EXPECT_FALSE(state.browsing);
    EXPECT_EQ(app->settings.iso, (tmp / "discos/jogo.iso").string());
    EXPECT_STREQ(state.iso_buf, (tmp / "discos/jogo.iso").c_str());
}

// A click that lands on nothing, as the second click of a double click on
// "Procurar…" does once a slow frame has opened the browser under it, takes the
// focus nowhere: the arrows then go on from the selected entry, not from the
// top of the card, so none of them seems lost.
TEST_F(ImageBrowserWindow, AClickOnNothingKeepsTheKeysOnTheList) {
    app->settings.iso = (tmp / "discos/antiga.iso").string();
    state.iso_loaded = false;
    gui.frames(2);
    openBrowser();
    ASSERT_TRUE(gui.focusOn("##row", 0));
    const ImRect last_place = gui.rectOf("\u00daltima pasta");
    gui.click(last_place.Max.x + 60, last_place.GetCenter().y);
    EXPECT_TRUE(state.browsing);
    gui.pressKey(ImGuiKey_DownArrow);
    EXPECT_TRUE(gui.focusOn("##row", 1)) << gui.focusLabel();
    gui.pressKey(ImGuiKey_DownArrow);
    ASSERT_TRUE(gui.focusOn("##row", rowOf("outro.iso"))) << gui.focusLabel();
    gui.pressKey(ImGuiKey_Enter);
    EXPECT_FALSE(state.browsing);
    EXPECT_EQ(app->settings.iso, (tmp / "discos/outro.iso").string());
}

INSTANTIATE_TEST_SUITE_P(Devices, ImageBrowserByKeys,
                         ::testing::Values(Device{"teclado", ImGuiKey_UpArrow, ImGuiKey_Enter, ImGuiKey_Escape},
                                           Device{"controle", ImGuiKey_GamepadDpadUp, ImGuiKey_GamepadFaceDown,
                                                  ImGuiKey_GamepadFaceRight}),
                         [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

// A long list: Page Down, End, Page Up and Home stay on its rows; the selection
// follows the keys, so "Escolher" chooses the row they are on; a cut name shows whole.
TEST_F(ImageBrowserWindow, PageKeysStayInTheListAndEscolherTakesTheFocusedRow) {
    const std::string long_name = "a imagem de nome longo " + std::string(150, 'x') + " demais para caber na linha.iso";
    for (int i = 0; i < 24; ++i) writeFile(tmp / "muitos" / ("disco" + std::to_string(10 + i) + ".iso"), "x");
    writeBootImage(tmp / "muitos" / long_name, "SLUS_909.09");
    app->settings.iso = (tmp / "muitos" / long_name).string();
    state.iso_loaded = false;
    gui.frames(2);
    openBrowser();
    const int last = static_cast<int>(state.browser.listing().entries.size()) - 1;
    ASSERT_TRUE(gui.focusOn("##row", 0));
    gui.pressKey(ImGuiKey_PageDown);
    EXPECT_EQ(gui.focusLabel(), "##row");
    EXPECT_GT(rowOf(state.browser_selected), 1) << "a page further down";
    gui.pressKey(ImGuiKey_End);
    EXPECT_EQ(gui.focusLabel(), "##row");
    EXPECT_EQ(rowOf(state.browser_selected), last);
    gui.pressKey(ImGuiKey_PageDown);
    EXPECT_EQ(rowOf(state.browser_selected), last) << "never on to the buttons";
    EXPECT_EQ(gui.focusLabel(), "##row");
    gui.pressKey(ImGuiKey_PageUp);
    EXPECT_LT(rowOf(state.browser_selected), last);
    gui.pressKey(ImGuiKey_Home);
    EXPECT_EQ(rowOf(state.browser_selected), 0);

    gui.pressKey(ImGuiKey_DownArrow);
    EXPECT_EQ(state.browser_selected, "disco10.iso") << "the selection follows the focus";
    gui.clickOn("Escolher");
    EXPECT_FALSE(state.browsing);
    EXPECT_EQ(app->settings.iso, (tmp / "muitos/disco10.iso").string());

    gui.frames(2);
    openBrowser();
    const ImVec2 row = gui.centerOf("##row", 0);
    gui.moveMouse(row.x, row.y);
    gui.frames(2);
    ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tooltip, nullptr);
    EXPECT_TRUE(tooltip->Active || tooltip->WasActive) << "the cut name shows whole on hover";
}

TEST_F(ImageBrowserWindow, ADropClosesTheBrowser) {
    openBrowser();
    ui::onFileDropped(*app, state, (tmp / "discos/jogo.iso").string());
    EXPECT_FALSE(state.browsing);
    gui.frames(2);
    EXPECT_TRUE(gui.has("Procurar\u2026"));
}

TEST(ImageBrowserSizes, InTheUnitThatReadsBest) {
    EXPECT_EQ(launcher::sizeText(4700000000ull), "4,4 GB");
    EXPECT_EQ(launcher::sizeText(1ull << 30), "1,0 GB");
    EXPECT_EQ(launcher::sizeText(2254857830ull), "2,1 GB");
    EXPECT_EQ(launcher::sizeText(3u << 20), "3 MB");
    EXPECT_EQ(launcher::sizeText(746586112ull), "712 MB");
    EXPECT_EQ(launcher::sizeText(36 * 1024), "36 KB");
    EXPECT_EQ(launcher::sizeText(12), "12 bytes");
}

// launcher.ini keeps the chosen path on one line: an image whose name has a
// line break is listed on one line and, picked, refused in the browser with
// the reason; the image chosen before stays chosen.
TEST_F(ImageBrowserWindow, AnImageNamedWithALineBreakIsRefusedWithTheReason) {
    writeBootImage(tmp / "discos/jogo\nparte 2.iso", "SLUS_909.09");
    app->settings.iso = (tmp / "discos/jogo.iso").string();
    openBrowser();
    const int row = rowOf("jogo\nparte 2.iso");
    const ImVec2 at = gui.centerOf("##row", row);
    gui.click(at.x, at.y);
    gui.click(at.x, at.y);
    gui.frames(2);
    EXPECT_TRUE(state.browsing) << "the browser stays open";
    EXPECT_EQ(state.browser_message, "O nome do arquivo tem uma quebra de linha: renomeie-o para us\u00e1-lo");
    EXPECT_EQ(app->settings.iso, (tmp / "discos/jogo.iso").string());

    gui.clickOn("##row", rowOf("jogo.iso"));
    gui.clickOn("Escolher");
    EXPECT_FALSE(state.browsing);
    EXPECT_EQ(app->settings.iso, (tmp / "discos/jogo.iso").string());
    EXPECT_EQ(testing_support::readFile(tmp / "launcher.ini").find("iso=\n"), std::string::npos);
}

}  // namespace
