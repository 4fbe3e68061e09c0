/*
 * Checks the names shown for key codes and the path from the key settings to the keymap.ini file.
 * A test changes the app's settings in memory, has the app write the key map into a temporary
 * project, and compares the text. The table of actions sets both the order of the lines and the
 * labels.
 */
#include "launcher/app.h"
#include "support/project.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using launcher::App;

namespace {

TEST(KeyNames, EveryKindOfKey) {
    // Runs of codes are tested at their ends, where an off-by-one would show: 65 and 90 for
    // letters, 290 and 301 for F1 to F12. Codes without a name fall back to "Tecla" and the
    // number, negative ones too, and 0 means no key.
    const std::pair<int, const char*> cases[] = {
        {0, "\u2014"},       {65, "A"},          {90, "Z"},          {48, "0"},          {57, "9"},
        {290, "F1"},         {301, "F12"},       {320, "Num 0"},     {329, "Num 9"},     {330, "Tecla 330"},
        {343, "Tecla 343"},  {96, "Tecla 96"},   {92, "Tecla 92"},   {-1, "Tecla -1"},   {32, "Espa\u00e7o"},
        {39, "'"},           {44, ","},          {45, "-"},          {46, "."},          {47, "/"},
        {59, ";"},           {61, "="},          {91, "["},          {93, "]"},          {256, "Esc"},
        {257, "Enter"},      {258, "Tab"},       {259, "Backspace"}, {260, "Insert"},    {261, "Delete"},
        {262, "\u2192"},     {263, "\u2190"},    {264, "\u2193"},    {265, "\u2191"},    {266, "Page Up"},
        {267, "Page Down"},  {268, "Home"},      {269, "End"},       {331, "Num /"},     {332, "Num *"},
        {333, "Num -"},      {334, "Num +"},     {335, "Num Enter"}, {336, "Tecla 336"}, {340, "Shift esq."},
        {341, "Ctrl esq."},  {342, "Alt esq."},  {344, "Shift dir."}, {345, "Ctrl dir."}, {346, "Alt dir."},
        {347, "Tecla 347"},  {280, "Tecla 280"}, {97, "Tecla 97"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(launcher::keyName(code), name) << code;
}

TEST(KeyBindings, ResetRestoresDefaultsAndKeymapFollowsTheTable) {
    testing_support::TempDir tmp;
    testing_support::makeProject(tmp.path());
    // Must come before the App, which takes the current folder as its project.
    testing_support::ScopedCwd cwd(tmp.path());
    App app;
    app.settings.keys["cross"] = {0, 0};
    app.settings.device = 1;  // the key map is written for the gamepad too
    app.writeKeymap();
    std::string text = testing_support::readFile(tmp / "keymap.ini");
    // "cross=0,0" and its line break are 10 characters and "circle=" is 7, hence 17.
    EXPECT_EQ(text.substr(0, 17), "cross=0,0\ncircle=");
    app.resetKeys();
    EXPECT_EQ(app.settings.keys.at("cross"), (std::array<int, 2>{88, 32}));
    app.writeKeymap();
    // The full text is compared, so adding, moving or rebinding an action changes this
    // expectation. A 0 is an empty slot: l1 has one key, l3 none.
    EXPECT_EQ(testing_support::readFile(tmp / "keymap.ini"),
              "cross=88,32\ncircle=67,259\nsquare=90,320\ntriangle=86,321\nl1=81,0\nr1=69,0\nl2=340,0\nr2=344,0\n"
              "l3=0,0\nr3=0,0\nstart=257,0\nselect=258,0\nup=265,0\ndown=264,0\nleft=263,0\nright=262,0\n"
              "ls_up=87,0\nls_down=83,0\nls_left=65,0\nls_right=68,0\nrs_up=73,0\nrs_down=75,0\nrs_left=74,0\n"
              "rs_right=76,0\n");
}

TEST(KeyBindings, LabelsCarryTheirAccentsAndArrows) {
    // The indexes follow the order of the lines in keymap.ini: 1 is circle, 11 select, 16 ls_up
    // and 23 rs_right.
    EXPECT_STREQ(launcher::kActions[1].label, "C\u00edrculo (O)");
    EXPECT_STREQ(launcher::kActions[11].label, "Select (pular v\u00eddeo)");
    EXPECT_STREQ(launcher::kActions[16].label, "Anal\u00f3gico esquerdo \u2191");
    EXPECT_STREQ(launcher::kActions[23].group, "C\u00e2mera");
}

}  // namespace
