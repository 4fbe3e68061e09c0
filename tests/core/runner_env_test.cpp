#include "launcher/app.h"
#include "launcher/runner_contract.h"
#include "launcher/utf8_path.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using launcher::EnvList;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

class RunnerEnv : public ::testing::Test {
protected:
    void SetUp() override {
        app = testing_support::startApp(tmp.path());
        root = launcher::toUtf8(tmp.path());
    }
    // A file of the project as the model names it (backslashes on Windows).
    std::string under(const std::string& relative) const {
        return launcher::toUtf8(launcher::fromUtf8(root) / launcher::fromUtf8(relative));
    }
    std::string value(const std::string& name) const {
        for (const auto& [n, v] : app->buildEnv())
            if (n == name) return v;
        return "<absent>";
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& pair : app->buildEnv()) out.push_back(pair.first);
        return out;
    }
    void addMod(const std::string& id, const std::string& name, EnvList env, bool enabled = true) {
        launcher::Mod mod;
        mod.id = id;
        mod.name = name;
        mod.dir = under("mods/") + id;
        mod.env = std::move(env);
        mod.enabled = enabled;
        app->mods.push_back(mod);
    }
    TempDir tmp;
    std::unique_ptr<launcher::App> app;
    std::string root;
};

TEST_F(RunnerEnv, DefaultsWithoutModuleOrOverlay) {
    const EnvList expected = {
        {"PS2X_CD_IMAGE", under("recomp/disc/.layout")},
        {"PS2X_CD_ROOT", under("recomp/disc")},
        {"PS2X_WINDOW_SIZE", "2560x1440"},
        {"VLQ_WIDESCREEN", "1"},
        {"PS2X_DISPLAY_ASPECT", "1.7778"},
        {"VLQ_VSYNC_INTERVAL", "1"},
        {"VLQ_STREAM_30", "0"},
        {"VLQ_REAL_CLOCK", "0"},
        {"VLQ_LANGUAGE", "pt"},
        {"PS2X_VIF1_THREAD", "1"},
        {"PS2X_IOP_THREAD", "1"},
        {"PS2X_IOP_QUANTUM", "512"},
        {"PS2X_GIF_INCREMENTAL", "0"},
        {"PS2X_GS_DUMP", under("recomp/diagnostics/gs-dump/cena.gsdump")},
        {"PS2X_GS_DUMP_REQUEST", under("recomp/diagnostics/gs-dump/cena.request")},
        {"PS2X_GS_DUMP_FRAMES", "300"},
        {"PS2X_INPUT_DEVICE", "keyboard"},
        {"PS2X_MOUSE_SENS", "50"},
        {"PS2X_KEYMAP", under("keymap.ini")},
    };
    EXPECT_EQ(app->buildEnv(), expected);
    EXPECT_FALSE(app->runnerExists());
    EXPECT_EQ(app->runnerPath(), under(launcher::contract::kRunner));
}

TEST_F(RunnerEnv, NativeRendererBlockFollowsTheModule) {
    writeFile(tmp / launcher::contract::kNativeRenderer, "");
    const EnvList native = {
        {"PS2X_GS_PARALLEL", "1"},
        {"PS2X_GS_PARALLEL_MODULE", under(launcher::contract::kNativeRenderer)},
        {"PS2X_GS_NATIVE_PRESENT", "1"},
        {"PS2X_GS_NATIVE_SCALE", "4"},
        {"PS2X_GS_NATIVE_GAMMA", "1.15"},
        {"PS2X_GS_NATIVE_FXAA", "1"},
        {"PS2X_GS_NATIVE_SMAA", "0"},
        {"PS2X_GS_NATIVE_SHARPEN", "0.00"},
        {"PS2X_SHARPEN_AMOUNT", "0.50"},
        {"PS2X_GS_NATIVE_AO", "0.00"},
        {"PS2X_AO_AMOUNT", "0.60"},
        {"PS2X_GS_NATIVE_SOFT_SHADOWS", "0.00"},
        {"PS2X_SOFT_SHADOWS_AMOUNT", "0.60"},
    };
    EnvList env = app->buildEnv();
    ASSERT_GE(env.size(), 15u);
    EXPECT_EQ(EnvList(env.begin() + 2, env.begin() + 15), native);
    EXPECT_EQ(env[15].first, "PS2X_WINDOW_SIZE");

    auto& s = app->settings;
    s.aa = 2;
    s.sharpen_on = s.ao_on = s.soft_shadows_on = true;
    s.sharpen = 0.25f;
    s.internal_scale = 2;
    EXPECT_EQ(value("PS2X_GS_NATIVE_FXAA"), "0");
    EXPECT_EQ(value("PS2X_GS_NATIVE_SMAA"), "1");
    EXPECT_EQ(value("PS2X_GS_NATIVE_SHARPEN"), "0.25");
    EXPECT_EQ(value("PS2X_GS_NATIVE_AO"), "0.60");
    EXPECT_EQ(value("PS2X_GS_NATIVE_SCALE"), "2");

    fs::remove(tmp / launcher::contract::kNativeRenderer);
    EXPECT_EQ(value("PS2X_GS_PARALLEL"), "<absent>");
    EXPECT_EQ(value("PS2X_GS_NATIVE_SMAA"), "<absent>");
}

TEST_F(RunnerEnv, WindowTimingFlagsAndDevice) {
    auto& s = app->settings;
    s.resolution = launcher::kCustomResolution;
    s.custom_w = 1280;
    s.custom_h = 720;
    EXPECT_EQ(value("PS2X_WINDOW_SIZE"), "1280x720");
    s.resolution = 1;
    EXPECT_EQ(value("PS2X_WINDOW_SIZE"), "1600x900");
    s.tick_rate = 30;
    EXPECT_EQ(value("VLQ_VSYNC_INTERVAL"), "2");
    s.tick_rate = 59;
    EXPECT_EQ(value("VLQ_VSYNC_INTERVAL"), "2");
    s.widescreen = false;
    s.fullscreen = s.show_fps = s.debug = true;
    s.device = 1;
    s.mouse_sens = 7;
    std::vector<std::string> order = names();
    auto at = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_EQ(at("PS2X_FULLSCREEN"), at("PS2X_WINDOW_SIZE") + 1);
    EXPECT_EQ(value("PS2X_DISPLAY_ASPECT"), "<absent>");
    EXPECT_EQ(value("VLQ_WIDESCREEN"), "0");
    EXPECT_EQ(at("VLQ_FPS"), at("VLQ_LANGUAGE") + 1);
    EXPECT_EQ(at("PS2X_DEBUG"), at("VLQ_FPS") + 1);
    EXPECT_EQ(value("PS2X_INPUT_DEVICE"), "gamepad");
    EXPECT_EQ(value("PS2X_MOUSE_SENS"), "7");
}

TEST_F(RunnerEnv, OverlayFileChosenByLanguage) {
    writeFile(tmp / "ps2recomp/vlq_ptbr.ovl", "");
    EXPECT_EQ(value("PS2X_CD_OVERLAY"), under("ps2recomp/vlq_ptbr.ovl"));
    app->settings.language = "en";
    EXPECT_EQ(value("PS2X_CD_OVERLAY"), "<absent>");
    writeFile(tmp / "ps2recomp/vlq_pc.ovl", "");
    EXPECT_EQ(value("PS2X_CD_OVERLAY"), under("ps2recomp/vlq_pc.ovl"));
    app->settings.language = "pt-BR";
    EXPECT_EQ(value("PS2X_CD_OVERLAY"), under("ps2recomp/vlq_pc.ovl"));
    EXPECT_EQ(value("VLQ_LANGUAGE"), "pt-BR");
    std::vector<std::string> order = names();
    EXPECT_EQ(std::find(order.begin(), order.end(), "PS2X_CD_OVERLAY") -
                  std::find(order.begin(), order.end(), "VLQ_LANGUAGE"),
              1);
}

TEST_F(RunnerEnv, ModVariables) {
    addMod("b-pack", "Beta", {{"PS2X_TEXTURE_PACKS", "${MOD_DIR}/textures"}, {"ONLY", "${MOD_DIR}"}});
    addMod("a-pack", "Alpha",
           {{"PS2X_TEXTURE_PACKS", "${MOD_DIR}/textures"}, {"PS2X_CD_ROOT", "/other/disc"}, {"EMPTY", ""},
            {"TWICE", "1"}, {"TWICE", "${MOD_DIR}${MOD_DIR}x"}, {"", "nameless"}});
    addMod("off", "Off", {{"PS2X_CD_ROOT", "/never"}, {"OFF_VAR", "1"}}, false);
    std::sort(app->mods.begin(), app->mods.end(), [](auto& a, auto& b) { return a.name < b.name; });

    EnvList env = app->buildEnv();
    EXPECT_EQ(env[1], (std::pair<std::string, std::string>{"PS2X_CD_ROOT", "/other/disc"}));
    // The manifest's own '/' stays as written: Windows opens a path with either separator.
    EXPECT_EQ(value("PS2X_TEXTURE_PACKS"),
              under("mods/a-pack") + "/textures" + launcher::contract::kPathListSeparator + under("mods/b-pack") +
                  "/textures");
    EXPECT_EQ(value("ONLY"), under("mods/b-pack"));
    EXPECT_EQ(value("EMPTY"), "");
    EXPECT_EQ(value("TWICE"), under("mods/a-pack") + under("mods/a-pack") + "x");
    EXPECT_EQ(value("OFF_VAR"), "<absent>");
    EXPECT_EQ(value(""), "<absent>") << "a line without a name sets no variable";
    std::vector<std::string> order = names();
    EXPECT_EQ(std::count(order.begin(), order.end(), "PS2X_TEXTURE_PACKS"), 1);
    EXPECT_EQ(order[19], "PS2X_TEXTURE_PACKS");  // mod entries follow the built-in ones
}

TEST_F(RunnerEnv, PresenceFollowsLinks) {
    fs::path runner = tmp / launcher::contract::kRunner;
    fs::create_directories(runner.parent_path());
    fs::create_symlink(tmp / "missing", runner);
    EXPECT_FALSE(app->runnerExists());
    writeFile(tmp / "missing", "");
    EXPECT_TRUE(app->runnerExists());
}

}  // namespace
