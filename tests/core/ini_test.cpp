/*
 * Pins down how INI text becomes sections of keys and values, which odd lines are tolerated, and
 * how the env section is also kept as an ordered list.
 */
#include "launcher/ini.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using launcher::EnvList;
using launcher::get;
using launcher::parseIni;
using launcher::trim;

namespace {

TEST(Ini, TrimRemovesOnlySpaceTabCrLf) {
    EXPECT_EQ(trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(trim(" \t\r\n"), "");
    // Vertical tab and form feed stay, although isspace() counts them as blanks.
    EXPECT_EQ(trim("\va\f"), "\va\f");
}

TEST(Ini, LinesSectionsAndComments) {
    auto ini = parseIni(
        "top=1\n"
        "[ video ]\n"
        "  ; note\n"
        "# comment\n"
        "no equals sign\n"
        "iso=/a/b#c;d\n"
        "expr = a=b=c \n"
        "empty=\n"
        "[broken\n"
        "k=v\n"
        "[x] trailing\n"
        "dup=1\r\n"
        "dup=2\r\n");
    // Keys before the first header belong to the section with the empty name.
    EXPECT_EQ(get(ini, "", "top", "-"), "1");
    EXPECT_EQ(get(ini, "video", "iso", "-"), "/a/b#c;d");
    EXPECT_EQ(get(ini, "video", "expr", "-"), "a=b=c");
    EXPECT_EQ(get(ini, "video", "empty", "-"), "");  // present but empty is not the fallback
    EXPECT_EQ(get(ini, "video", "no equals sign", "-"), "-");
    EXPECT_EQ(get(ini, "broken", "k", "-"), "v");
    EXPECT_EQ(get(ini, "x", "dup", "-"), "2");
    EXPECT_EQ(get(ini, "missing", "k", "fb"), "fb");
    // Only iso, expr and empty count; comments and the line without an equals sign store nothing.
    EXPECT_EQ(ini["video"].size(), 3u);
}

TEST(Ini, EnvSectionIsAlsoCapturedInOrderWithDuplicates) {
    EnvList env;
    auto ini = parseIni("[env]\nA=1\nB=${MOD_DIR}/x\nA=3\n[envx]\nC=4\n[env]\nD=5\n", &env);
    // The list keeps both values of A, while the map keeps the last, 3. C is absent because envx
    // is another section.
    EnvList expected = {{"A", "1"}, {"B", "${MOD_DIR}/x"}, {"A", "3"}, {"D", "5"}};
    EXPECT_EQ(env, expected);
    EXPECT_EQ(get(ini, "env", "A", ""), "3");
}

TEST(Ini, UnreadableFileIsAnEmptyDocument) {
    testing_support::TempDir tmp;
    EXPECT_TRUE(launcher::readIni(tmp / "missing.ini").empty());
    EXPECT_TRUE(launcher::readIni(tmp.path()).empty());  // a folder
}

}  // namespace
