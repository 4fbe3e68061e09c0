#include "launcher/report.h"

#include "launcher/app.h"
#include "launcher/key_codes.h"
#include "support/iso_image.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

constexpr size_t kHugeLines = 300000;  // a launcher.ini of 300,000 lines

TEST(HomeRelative, OnlyWholePathsUnderTheHomeFolder) {
    const std::vector<std::string> homes = {"/home/ana", "/srv/users/ana"};
    const std::pair<const char*, const char*> cases[] = {
        {"/home/ana", "~"},
        {"PS2X_CD_ROOT=/home/ana/jogos/vq/recomp/disc", "PS2X_CD_ROOT=~/jogos/vq/recomp/disc"},
        {"cwd=/srv/users/ana/vq\n", "cwd=~/vq\n"},
        {"a:/home/ana/t1:/home/ana/t2", "a:~/t1:~/t2"},
        {"\"/home/ana\" (/home/ana/)", "\"~\" (~/)"},
        {"/home/ana.bak", "/home/ana.bak"},
        {"/home/anabela/x", "/home/anabela/x"},
        {"/mnt/home/ana/x", "/mnt/home/ana/x"},
        {"sem caminhos", "sem caminhos"},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(launcher::homeRelative(text, homes), expected) << text;
    EXPECT_EQ(launcher::homeRelative("/x/y", {"/"}), "/x/y") << "a home of / is no home to hide";
    EXPECT_EQ(launcher::homeRelative("/HOME/ANA/x", homes, launcher::PathSpelling::posix), "/HOME/ANA/x")
        << "POSIX paths are case-exact";
}

// Windows names a folder in any case of its letters, with '\\' or '/'.
TEST(HomeRelative, WindowsPathsIgnoreCaseAndTakeEitherSeparator) {
    const std::vector<std::string> homes = {"C:\\Users\\Jo\u00e3o"};
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Users\\Jo\u00e3o", "~"},
        {"PS2X_CD_ROOT=c:\\users\\JO\u00e3O\\Jogos\\vq\\recomp\\disc", "PS2X_CD_ROOT=~\\Jogos\\vq\\recomp\\disc"},
        {"C:/Users/Jo\u00e3o/Jogos/vq.iso", "~/Jogos/vq.iso"},
        {"a;C:\\Users\\Jo\u00e3o\\t1;c:\\USERS\\jo\u00e3o\\t2", "a;~\\t1;~\\t2"},
        {"\"C:\\Users\\Jo\u00e3o\\\" (C:\\Users\\Jo\u00e3o)", "\"~\\\" (~)"},
        {"C:\\Users\\Jo\u00e3oPedro\\x", "C:\\Users\\Jo\u00e3oPedro\\x"},
        {"D:\\Users\\Jo\u00e3o\\x", "D:\\Users\\Jo\u00e3o\\x"},
        {"E:\\backup\\C:\\Users\\Jo\u00e3o", "E:\\backup\\C:\\Users\\Jo\u00e3o"},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(launcher::homeRelative(text, homes, launcher::PathSpelling::windows), expected) << text;
    for (const char* root : {"C:", "\\"})
        EXPECT_EQ(launcher::homeRelative("C:\\x", {root}, launcher::PathSpelling::windows), "C:\\x")
            << "a drive is no home to hide";
}

class Report : public ::testing::Test {
protected:
    void SetUp() override {
        // The home folder is reached through a link, as it often is; the
        // project's folder is found under its resolved name.
        fs::create_directories(tmp / "disk/ana");
        fs::create_directory_symlink(tmp / "disk/ana", tmp / "home");
        if (const char* home = std::getenv("HOME")) saved_home = home;
        setenv("HOME", (tmp / "home").c_str(), 1);
        project = fs::canonical(tmp / "disk/ana") / "jogos/vq";
    }
    void TearDown() override {
        if (saved_home.empty())
            unsetenv("HOME");
        else
            setenv("HOME", saved_home.c_str(), 1);
    }
    TempDir tmp;
    fs::path project;
    std::string saved_home;
};

TEST_F(Report, HoldsWhatAHelperAsksForAndNoHomePath) {
    const std::string home_named = (tmp / "home").string(), home_resolved = fs::canonical(tmp / "disk/ana").string();
    writeFile(project / "mods/tex/mod.ini", "[mod]\nname=Texturas\nversion=1.2\n[env]\nTEX=${MOD_DIR}/t\n");
    writeFile(project / "mods/outro/mod.ini", "[mod]\nname=Outro\n");
    writeFile(project / "ps2recomp/logs/runner.log", "x" + std::string(20000, '.') + "fim em " + home_resolved + "\n");
    auto app = testing_support::startApp(project);
    app->setMod(app->mods[1], true);  // Texturas, after Outro by name
    app->settings.iso = (tmp / "home/isos/velmora.iso").string();
    app->say(launcher::Subject::game, "O jogo terminou com erro (veja o log)");

    const launcher::ReportFacts facts = launcher::gatherReport(*app, {"Placa X", "4.6 Mesa"});
    const std::string text = launcher::reportText(facts);

    EXPECT_EQ(text.find(home_named), std::string::npos) << text;
    EXPECT_EQ(text.find(home_resolved), std::string::npos) << text;
    const char* const expected_lines[] = {
        "Vers\u00e3o: 0.1\n",
        "Placa de v\u00eddeo: Placa X\n",
        "OpenGL: 4.6 Mesa\n",
        "Pasta do projeto: ~/jogos/vq\n",
        "Motor do jogo: n\u00e3o compilado\n",
        "Estado: O jogo terminou com erro (veja o log)\n",
        "Imagem: ~/isos/velmora.iso\n",
        "Verifica\u00e7\u00e3o da imagem: Arquivo n\u00e3o encontrado\n",
        "Arquivos extra\u00eddos: n\u00e3o prontos\n",
        "\u00daltima verifica\u00e7\u00e3o: n\u00e3o verificado\n",
        "ligado    Texturas (tex) \u00b7 vers\u00e3o 1.2\n",
        "desligado Outro (outro) \u00b7 sem vers\u00e3o\n",
        "TEX=~/jogos/vq/mods/tex/t\n",
        "PS2X_KEYMAP=~/jogos/vq/keymap.ini\n",
        "fim em ~\n",
    };
    for (const char* expected : expected_lines) EXPECT_NE(text.find(expected), std::string::npos) << expected;
    EXPECT_NE(text.find("\n== launcher.ini ==\n" + readFile(project / "launcher.ini")), std::string::npos);
    EXPECT_NE(text.find("\n== keymap.ini ==\n" + readFile(project / "keymap.ini")), std::string::npos);
    for (const auto& [name, value] : app->buildEnv())
        EXPECT_NE(text.find("\n" + name + "=" + launcher::homeRelative(value, facts.home_paths) + "\n"),
                  std::string::npos)
            << name;
    EXPECT_EQ(text.find("x...."), std::string::npos) << "only the end of the log";
    EXPECT_NE(text.find("\u2026...."), std::string::npos);

    const std::string path = launcher::reportPath(*app);
    EXPECT_EQ(path, (project / "relatorio-de-suporte.txt").string());
    ASSERT_TRUE(launcher::writeReport(path, text));
    EXPECT_EQ(readFile(path), text);
    EXPECT_FALSE(launcher::writeReport((project / "nowhere/r.txt").string(), text));
}

TEST_F(Report, ADiscReadyOrBeingExtracted) {
    fs::create_directories(project);
    auto app = testing_support::startApp(project);
    testing_support::IsoWriter iso(30);
    iso.descriptor(18, 2048);
    iso.record(18, "SLUS_909.09;1", 20, 5, false);
    iso.put(20, "boot!");
    iso.save(project / "game.iso");
    app->settings.iso = (project / "game.iso").string();
    app->startExtract();
    app->worker.join();
    ASSERT_TRUE(app->discReady());

    std::string text = launcher::reportText(launcher::gatherReport(*app, {}));
    EXPECT_NE(text.find("Verifica\u00e7\u00e3o da imagem: " + app->inspectIso(app->settings.iso).message + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("Tamanho: 60 KB (61440 bytes)\n"), std::string::npos);
    EXPECT_NE(text.find("Arquivos extra\u00eddos: prontos em recomp/disc\n"), std::string::npos);
    EXPECT_NE(text.find("Placa de v\u00eddeo: desconhecida\n"), std::string::npos);
    EXPECT_NE(text.find("(sem log ainda)\n"), std::string::npos);
    EXPECT_NE(text.find("(nenhum mod em mods/)\n"), std::string::npos);

    launcher::ReportFacts facts = launcher::gatherReport(*app, {});
    facts.extracting = true;
    facts.progress = 0.456;
    facts.settings_file.reset();
    text = launcher::reportText(facts);
    EXPECT_NE(text.find("Arquivos extra\u00eddos: extraindo (45%)\n"), std::string::npos);
    EXPECT_NE(text.find("== launcher.ini ==\n(arquivo ausente)\n"), std::string::npos);
}

TEST_F(Report, NamesNobodyAndShowsNoSecretWithWhatSupportAsksFirst) {
    writeFile(project / "mods/tex/mod.ini", "[mod]\nname=Texturas de ana\n[env]\nTEX_API_KEY=k-123456\n");
    writeFile(project / "ps2recomp/logs/runner.log",
              "USER=ana\nLOGNAME=ana\nMAIL=/var/mail/ana\nHOSTNAME=pc-da-ana\nGITHUB_TOKEN=ghp_0123456789\n"
              "AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI\nopened /media/ana/isos/vq.iso\n");
    auto app = testing_support::startApp(project);
    app->setMod(app->mods[0], true);
    app->settings.iso = "/media/ana/isos/vq.iso";
    app->settings.keys["cross"] = {launcher::key::kX, launcher::key::kF1 + 4};
    app->settings.keys["l3"] = {launcher::key::kNone, launcher::key::kNone};
    app->save();
    writeFile(project / "launcher.ini", readFile(project / "launcher.ini") + "[extra]\npassword=hunter22\n");
    launcher::logGameEnding(project.string(), "c\u00f3digo 3");

    launcher::ReportFacts facts = launcher::gatherReport(*app, {});
    facts.names = {{"ana"}, {"pc-da-ana"}};
    const std::string text = launcher::reportText(facts);
    for (const char* hidden : {"ana\n", "/ana/", "ana)", "pc-da-ana", "ghp_0123456789", "wJalrXUtnFEMI", "k-123456", "hunter22"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << " in:\n" << text;
    const char* const expected_lines[] = {
        "USER=<usu\u00e1rio>\n",
        "LOGNAME=<usu\u00e1rio>\n",
        "MAIL=/var/mail/<usu\u00e1rio>\n",
        "HOSTNAME=<computador>\n",
        "GITHUB_TOKEN=<oculto>\n",
        "AWS_SECRET_ACCESS_KEY=<oculto>\n",
        "TEX_API_KEY=<oculto>\n",
        "password=<oculto>\n",
        "Imagem: /media/<usu\u00e1rio>/isos/vq.iso\n",
        "ligado    Texturas de <usu\u00e1rio> (tex)",
        "Cruz (X): X / F5\n",
        "L3: \u2014 / \u2014\n",
        "C\u00edrculo (O): C / Backspace\n",
    };
    for (const char* expected : expected_lines) EXPECT_NE(text.find(expected), std::string::npos) << expected << text;
    const std::string revision = launcher::kRevision[0] != '\0' ? launcher::kRevision : "desconhecida";
    EXPECT_NE(text.find("Revis\u00e3o: " + revision), std::string::npos);
    const std::string ending = "\u00daltima partida: c\u00f3digo 3, terminou em " + facts.last_game.when + "\n";
    EXPECT_EQ(facts.last_game.when.size(), 23u);
    EXPECT_NE(text.find(ending), std::string::npos) << text;
    EXPECT_NE(text.find("\n== Fim do log do launcher (ps2recomp/logs/launcher.log) ==\n"), std::string::npos);
    EXPECT_NE(text.find(" UTC jogo terminou: c\u00f3digo 3\n"), std::string::npos);
}

// Every section capped, whatever the project holds, and each cut said.
TEST_F(Report, EverySectionIsBoundedAndSaysWhatWasCut) {
    launcher::ReportFacts facts;
    const std::string huge(1u << 20, 'v');
    facts.status = huge;
    facts.iso = huge;
    facts.settings_file = std::string(kHugeLines, '\n').replace(0, 1, "a");
    facts.keymap_file = huge;
    for (int i = 0; i < 3000; ++i) facts.mods.push_back({"m" + std::to_string(i), "Mod " + std::to_string(i), "1", true});
    facts.mod_count = 20000;
    for (int i = 0; i < 5000; ++i) facts.environment.emplace_back("V" + std::to_string(i), "value");
    facts.environment_more = 7;
    facts.log = {std::string(launcher::kReportGameLogTail, 'g'), true};
    facts.launcher_log = {std::string(launcher::kReportLauncherLogTail, 'l'), true};
    const std::string text = launcher::reportText(facts);

    const size_t all_caps = 2 * launcher::kReportFileCap + 2 * launcher::kReportSectionCap + launcher::kReportGameLogTail +
                            launcher::kReportLauncherLogTail + 64 * launcher::kReportValueCap;
    EXPECT_LT(text.size(), all_caps);
    size_t cuts = 0;
    for (size_t at = text.find("[cortado: mais "); at != std::string::npos; at = text.find("[cortado: mais ", at + 1)) ++cuts;
    // status, image, launcher.ini, keymap.ini, the mods' lines and their count, the environment's lines and its count.
    EXPECT_EQ(cuts, 8u) << text.substr(0, 4000);
    EXPECT_NE(text.find("Estado: " + std::string(launcher::kReportValueCap, 'v') + " [cortado: mais " +
                        std::to_string(huge.size() - launcher::kReportValueCap) + " bytes"),
              std::string::npos);
    EXPECT_NE(text.find("[cortado: mais 17000 mods n\u00e3o entram no relat\u00f3rio]"), std::string::npos);
    EXPECT_NE(text.find("[cortado: mais 7 vari\u00e1veis n\u00e3o entram no relat\u00f3rio]"), std::string::npos);
}

TEST_F(Report, GatheringAHugeManifestKeepsOnlyWhatTheReportShows) {
    writeFile(project / "mods/big/mod.ini", "[mod]\nname=" + std::string(900000, 'n') + "\n[env]\nBIG=" +
                                                std::string(50000, 'e') + "\n");
    auto app = testing_support::startApp(project);
    app->setMod(app->mods[0], true);
    const launcher::ReportFacts facts = launcher::gatherReport(*app, {});
    ASSERT_EQ(facts.mods.size(), 1u);
    EXPECT_LT(facts.mods[0].name.size(), launcher::kReportValueCap + 100);
    for (const auto& [name, value] : facts.environment) EXPECT_LT(value.size(), launcher::kReportValueCap + 100) << name;
    EXPECT_LT(launcher::reportText(facts).size(), 64u << 10);
}

}  // namespace
