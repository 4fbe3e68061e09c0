#include "launcher/app.h"
#include "launcher/settings_text.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

namespace fs = std::filesystem;
using launcher::Settings;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// A project folder with an optional launcher.ini, and an App started inside it.
struct ProjectFixture {
    TempDir tmp;
    explicit ProjectFixture(const char* ini = nullptr) {
        if (ini != nullptr) writeFile(tmp / "launcher.ini", ini);
    }
    std::unique_ptr<launcher::App> start() { return testing_support::startApp(tmp.path()); }
};

Settings loaded(const char* text) {
    Settings s;
    s.keys.clear();
    for (const auto& action : launcher::kActions) s.keys[action.id] = action.default_keys;
    launcher::applySettings(launcher::parseIni(text), s);
    return s;
}

struct LoadCase {
    const char* text;
    std::function<bool(const Settings&)> holds;
    const char* what;
};

TEST(SettingsLoad, FallbacksClampsAndParseRules) {
    using K = std::array<int, 2>;
    const LoadCase cases[] = {
        {"[video]\nresolution=9", [](auto& s) { return s.resolution == 5; }, "resolution clamps up"},
        {"[video]\nresolution=-2", [](auto& s) { return s.resolution == 0; }, "resolution clamps down"},
        {"[video]\nresolution=abc", [](auto& s) { return s.resolution == 3; }, "resolution parse failure"},
        {"[video]\nresolution=99999999999", [](auto& s) { return s.resolution == 3; }, "out of 32-bit range"},
        {"[video]\ntick_rate=45fps", [](auto& s) { return s.tick_rate == 45; }, "digits then text"},
        {"[video]\ntick_rate=120", [](auto& s) { return s.tick_rate == 60; }, "tick_rate clamps"},
        {"[video]\ntick_rate=", [](auto& s) { return s.tick_rate == 60; }, "empty integer"},
        {"[video]\ninternal_scale=0", [](auto& s) { return s.internal_scale == 1; }, "scale low"},
        {"[video]\ninternal_scale=8", [](auto& s) { return s.internal_scale == 4; }, "scale high"},
        {"[video]\ncustom_w=-5\ncustom_h=x", [](auto& s) { return s.custom_w == -5 && s.custom_h == 1080; },
         "custom size is not clamped"},
        {"[video]\ngamma=abc", [](auto& s) { return s.gamma == 0.8f; }, "gamma junk is 0, clamped"},
        {"[video]\ngamma=2", [](auto& s) { return s.gamma == 1.6f; }, "gamma high"},
        {"[video]\ngamma=1.3xyz", [](auto& s) { return s.gamma == 1.3f; }, "gamma prefix"},
        {"[video]\ngamma=nan", [](auto& s) { return s.gamma == 0.8f; }, "gamma nan is 0"},
        {"[video]\nsharpen=0", [](auto& s) { return s.sharpen == 0.05f; }, "sharpen low"},
        {"[video]\nao=+.7", [](auto& s) { return s.ao == 0.7f; }, "sign and leading point"},
        {"[video]\ngamma=--1.3", [](auto& s) { return s.gamma == 0.8f; }, "a doubled sign is no number"},
        {"[video]\ngamma=+-1.3", [](auto& s) { return s.gamma == 0.8f; }, "mixed signs are no number"},
        {"[video]\ngamma=0x1.4p0", [](auto& s) { return s.gamma == 1.25f; }, "hexadecimal float"},
        {"[video]\nao=0X.Cp0", [](auto& s) { return s.ao == 0.75f; }, "hexadecimal, capital X"},
        {"[video]\nsharpen=0xg", [](auto& s) { return s.sharpen == 0.05f; }, "0x without digits reads 0"},
        {"[video]\ngamma=inf", [](auto& s) { return s.gamma == 1.6f; }, "infinity clamps high"},
        {"[video]\ngamma=1e999", [](auto& s) { return s.gamma == 1.6f; }, "overflow clamps high"},
        {"[video]\nsoft_shadows=1e-999", [](auto& s) { return s.soft_shadows == 0.05f; }, "underflow is 0"},
        {"[input]\ndevice=2", [](auto& s) { return s.device == 1; }, "device positive"},
        {"[input]\ndevice=-1", [](auto& s) { return s.device == 0; }, "device negative"},
        {"[input]\nmouse_sens=0", [](auto& s) { return s.mouse_sens == 1; }, "sens low"},
        {"[input]\nmouse_sens=150", [](auto& s) { return s.mouse_sens == 100; }, "sens high"},
        {"[video]\nfullscreen=true\nwidescreen=01", [](auto& s) { return !s.fullscreen && !s.widescreen; },
         "flags are only 1"},
        {"[advanced]\nshow_fps=1\ndebug=1", [](auto& s) { return s.show_fps && s.debug; }, "flags on"},
        {"[video]\nfxaa=0", [](auto& s) { return s.aa == 0; }, "legacy fxaa off"},
        {"[video]\nfxaa=1", [](auto& s) { return s.aa == 1; }, "legacy fxaa on"},
        {"[video]\nfxaa=0\naa=2", [](auto& s) { return s.aa == 2; }, "aa wins over fxaa"},
        {"[video]\naa=x", [](auto& s) { return s.aa == 1; }, "aa parse failure"},
        {"[video]\naa=7", [](auto& s) { return s.aa == 2; }, "aa clamps"},
        {"[video]\ntick_rate=30\n[input]\n[video]\ntick_rate=40\n", [](auto& s) { return s.tick_rate == 40; },
         "repeated section, later wins"},
        {"[video]\r\nresolution=1\r\ngamma=1.5\r\n", [](auto& s) { return s.resolution == 1 && s.gamma == 1.5f; },
         "CR LF"},
        {"resolution=1\niso=/x\n", [](auto& s) { return s.resolution == 3 && s.iso.empty(); },
         "keys before any section"},
        {"[game]\niso= /my disc.iso \nlanguage=xx", [](auto& s) { return s.iso == "/my disc.iso" && s.language == "xx"; },
         "text kept, trimmed"},
        {"[keys]\ncross=", [](auto& s) { return s.keys.at("cross") == K{88, 32}; }, "empty keeps default"},
        {"[keys]\ncross=0,0", [](auto& s) { return s.keys.at("cross") == K{0, 0}; }, "unbinding"},
        {"[keys]\ncross=88", [](auto& s) { return s.keys.at("cross") == K{88, 0}; }, "one number"},
        {"[keys]\ncross=88, 32", [](auto& s) { return s.keys.at("cross") == K{88, 32}; }, "space after comma"},
        {"[keys]\ncross=x", [](auto& s) { return s.keys.at("cross") == K{0, 0}; }, "junk unbinds"},
        {"[keys]\njump=1,2", [](auto& s) { return s.keys.count("jump") == 0 && s.keys.size() == 24; },
         "unknown action ignored"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.holds(loaded(c.text)));
    }
}

TEST(SettingsLoad, DecimalsIgnoreTheProcessLocale) {
    // Build a comma-decimal locale privately, so the machine's configuration stays untouched.
    TempDir locales;
    std::string command = "localedef -i pt_BR -f UTF-8 '" + (locales / "pt_BR.UTF-8").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "localedef (package locales) is needed";
    setenv("LOCPATH", locales.path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "pt_BR.UTF-8"), nullptr);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 1.25);
    EXPECT_STREQ(probe, "1,25");  // the locale really is in force

    EXPECT_EQ(launcher::parseDecimal("1.25"), 1.25f);
    EXPECT_EQ(launcher::parseDecimal("1,25"), 1.0f) << "a comma ends the number, as atof in the C locale";
    EXPECT_EQ(launcher::parseDecimal("0x1.4p0"), 1.25f);
    EXPECT_EQ(launcher::parseDecimal("--2"), 0.0f);
    EXPECT_EQ(launcher::formatDecimal(1.25f), "1.25");
    Settings s = loaded("[video]\ngamma=1.5\n");
    EXPECT_NE(launcher::settingsText(s, {}).find("\ngamma=1.5\n"), std::string::npos);

    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
}

TEST(SettingsText, NumberFormats) {
    EXPECT_EQ(launcher::formatDecimal(1.15f), "1.15");
    EXPECT_EQ(launcher::formatDecimal(0.6f), "0.6");
    EXPECT_EQ(launcher::formatDecimal(1.0f), "1");
    EXPECT_EQ(launcher::formatDecimal(0.123456789f), "0.123457");
    EXPECT_EQ(launcher::formatDecimal(0.05f), "0.05");
}

const char* const kDefaultFile =
    "[game]\niso=\nlanguage=pt\n\n"
    "[video]\nresolution=3\ncustom_w=1920\ncustom_h=1080\nfullscreen=0\nwidescreen=1\ntick_rate=60\n"
    "internal_scale=4\ngamma=1.15\naa=1\nsharpen_on=0\nsharpen=0.5\nao_on=0\nao=0.6\nsoft_shadows_on=0\n"
    "soft_shadows=0.6\n\n"
    "[input]\ndevice=0\nmouse_sens=50\n\n"
    "[advanced]\nshow_fps=0\ndebug=0\n\n"
    "[keys]\ncross=88,32\ncircle=67,259\nsquare=90,320\ntriangle=86,321\nl1=81,0\nr1=69,0\nl2=340,0\nr2=344,0\n"
    "l3=0,0\nr3=0,0\nstart=257,0\nselect=258,0\nup=265,0\ndown=264,0\nleft=263,0\nright=262,0\nls_up=87,0\n"
    "ls_down=83,0\nls_left=65,0\nls_right=68,0\nrs_up=73,0\nrs_down=75,0\nrs_left=74,0\nrs_right=76,0\n\n"
    "[mods]\nenabled=\n";

TEST(SettingsValues, WindowSizeFromThePresetOrTheCustomSize) {
    Settings s;
    s.custom_w = 1000;
    s.custom_h = 700;
    // An index outside the table is held at its ends, as loading holds it.
    const std::array<int, 3> cases[] = {
        {0, 1280, 720}, {4, 3840, 2160}, {launcher::kCustomResolution, 1000, 700}, {-3, 1280, 720}, {99, 1000, 700},
    };
    for (const auto& [index, w, h] : cases) {
        s.resolution = index;
        const launcher::WindowSize size = launcher::windowSize(s);
        EXPECT_EQ(size.w, w) << index;
        EXPECT_EQ(size.h, h) << index;
    }
}

TEST(SettingsSave, DefaultsGiveTheExactFileAndKeymap) {
    ProjectFixture project;
    auto app = project.start();
    EXPECT_TRUE(app->first_run);
    app->save();
    std::string text = readFile(project.tmp / "launcher.ini");
    EXPECT_EQ(text, kDefaultFile);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 57);

    std::string keymap = readFile(project.tmp / "keymap.ini");
    std::string keys_block = text.substr(text.find("[keys]\n") + 7);
    keys_block = keys_block.substr(0, keys_block.find("\n\n") + 1);
    EXPECT_EQ(keymap, keys_block);  // the two files always agree
    EXPECT_EQ(std::count(keymap.begin(), keymap.end(), '\n'), 24);
}

TEST(SettingsSave, EveryFieldRoundTrips) {
    ProjectFixture project;
    {
        auto app = project.start();
        Settings& s = app->settings;
        s.iso = "/discos/Velmora Quenth (USA).iso";
        s.language = "fr";
        s.resolution = 5;
        s.custom_w = -7;
        s.custom_h = 4320;
        s.fullscreen = true;
        s.widescreen = false;
        s.tick_rate = 45;
        s.internal_scale = 2;
        s.gamma = 1.23457f;
        s.aa = 2;
        s.sharpen_on = true;
        s.sharpen = 0.05f;
        s.ao_on = true;
        s.ao = 1.0f;
        s.soft_shadows_on = true;
        s.soft_shadows = 0.333333f;
        s.device = 1;
        s.mouse_sens = 100;
        s.show_fps = true;
        s.debug = true;
        s.keys["l3"] = {0, 71};
        s.keys["cross"] = {0, 0};
        for (auto [id, on] : {std::pair{"hd,textures", true}, {"off", false}, {"b", true}}) {
            launcher::Mod mod;
            mod.id = id;
            mod.enabled = on;
            app->mods.push_back(mod);
        }
        app->save();
    }
    EXPECT_NE(readFile(project.tmp / "keymap.ini").find("\nl3=0,71\n"), std::string::npos);
    EXPECT_NE(readFile(project.tmp / "launcher.ini").find("\nl3=0,71\n"), std::string::npos);
    EXPECT_NE(readFile(project.tmp / "launcher.ini").find("\nenabled=hd,textures,b\n"), std::string::npos);

    auto app = project.start();
    const Settings& s = app->settings;
    EXPECT_FALSE(app->first_run);
    EXPECT_EQ(app->enabled_mods, "hd,textures,b");
    EXPECT_EQ(s.iso, "/discos/Velmora Quenth (USA).iso");
    EXPECT_EQ(s.language, "fr");
    EXPECT_EQ(s.resolution, 5);
    EXPECT_EQ(s.custom_w, -7);
    EXPECT_EQ(s.custom_h, 4320);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_FALSE(s.widescreen);
    EXPECT_EQ(s.tick_rate, 45);
    EXPECT_EQ(s.internal_scale, 2);
    EXPECT_EQ(s.gamma, 1.23457f);
    EXPECT_EQ(s.aa, 2);
    EXPECT_TRUE(s.sharpen_on);
    EXPECT_EQ(s.sharpen, 0.05f);
    EXPECT_TRUE(s.ao_on);
    EXPECT_EQ(s.ao, 1.0f);
    EXPECT_TRUE(s.soft_shadows_on);
    EXPECT_EQ(s.soft_shadows, 0.333333f);
    EXPECT_EQ(s.device, 1);
    EXPECT_EQ(s.mouse_sens, 100);
    EXPECT_TRUE(s.show_fps);
    EXPECT_TRUE(s.debug);
    EXPECT_EQ(s.keys.at("l3"), (std::array<int, 2>{0, 71}));
    EXPECT_EQ(s.keys.at("cross"), (std::array<int, 2>{0, 0}));
    EXPECT_EQ(s.keys.at("rs_right"), (std::array<int, 2>{76, 0}));
}

TEST(SettingsLoad, FreshAppHasDefaults) {
    ProjectFixture project;
    auto app = project.start();
    const Settings& s = app->settings;
    EXPECT_EQ(s.resolution, 3);
    EXPECT_STREQ(launcher::kResolutions[s.resolution].label, "2560 \u00d7 1440");
    EXPECT_EQ(s.tick_rate, 60);
    EXPECT_EQ(s.internal_scale, 4);
    EXPECT_EQ(s.gamma, 1.15f);
    EXPECT_EQ(s.aa, 1);
    EXPECT_TRUE(s.widescreen);
    EXPECT_EQ(s.mouse_sens, 50);
    EXPECT_EQ(s.language, "pt");
    ASSERT_EQ(s.keys.size(), 24u);
    for (const auto& action : launcher::kActions) EXPECT_EQ(s.keys.at(action.id), action.default_keys) << action.id;
    EXPECT_FALSE(fs::exists(project.tmp / "launcher.ini"));  // loading writes nothing
}

TEST(SettingsLoad, MissingActionsKeepTheirDefaults) {
    ProjectFixture project("[keys]\ncross=1,2\n");
    auto app = project.start();
    EXPECT_EQ(app->settings.keys.at("cross"), (std::array<int, 2>{1, 2}));
    EXPECT_EQ(app->settings.keys.at("circle"), (std::array<int, 2>{67, 259}));
}

// Runs body in a child process and returns its exit status.
int inChild(const std::function<void()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

size_t filesIn(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(SettingsSave, UnwritableProjectKeepsTheOldFiles) {
    ProjectFixture project("[video]\nresolution=1\n");
    writeFile(project.tmp / "keymap.ini", "old keymap\n");
    auto app = project.start();
    app->settings.resolution = 4;
    fs::permissions(project.tmp.path(), fs::perms::owner_read | fs::perms::owner_exec);
    int status = inChild([&] {
        // root ignores permissions; drop to an ordinary user for the save.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        app->save();
    });
    fs::permissions(project.tmp.path(), fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(project.tmp / "launcher.ini"), "[video]\nresolution=1\n");
    EXPECT_EQ(readFile(project.tmp / "keymap.ini"), "old keymap\n");
}

TEST(SettingsSave, FailingWriteLeavesACompleteOldFileAndNoLeftovers) {
    ProjectFixture project;
    auto app = project.start();
    app->settings.iso = std::string(4000, 'x');  // bigger than the file size limit below
    app->save();
    const std::string before = readFile(project.tmp / "launcher.ini");
    const size_t files_before = filesIn(project.tmp.path());

    app->settings.iso = std::string(5000, 'y');
    int status = inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        app->save();
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(readFile(project.tmp / "launcher.ini"), before);
    EXPECT_EQ(filesIn(project.tmp.path()), files_before);  // no temporary file left behind
}

TEST(SettingsSave, ALinkedSettingsFileStaysALink) {
    ProjectFixture project;
    writeFile(project.tmp / "elsewhere/launcher.ini", "[video]\nresolution=1\n");
    fs::create_symlink(project.tmp / "elsewhere/launcher.ini", project.tmp / "launcher.ini");
    auto app = project.start();
    EXPECT_EQ(app->settings.resolution, 1);
    app->settings.resolution = 2;
    app->save();
    EXPECT_TRUE(fs::is_symlink(project.tmp / "launcher.ini"));
    EXPECT_NE(readFile(project.tmp / "elsewhere/launcher.ini").find("\nresolution=2\n"), std::string::npos);
}

TEST(SettingsSave, KeepsThePlayersFilePermissions) {
    ProjectFixture project("[video]\n");
    fs::permissions(project.tmp / "launcher.ini", fs::perms::owner_read | fs::perms::owner_write);
    auto app = project.start();
    app->save();
    EXPECT_EQ(fs::status(project.tmp / "launcher.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(project.tmp / "keymap.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

}  // namespace
