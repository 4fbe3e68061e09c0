/*
 * Draws widgets through Dear ImGui without a display and checks what they return, measure and
 * remember between frames. A test hands its drawing code to inWindow, which installs it as the
 * GUI's body; gui.frames() then runs it, and results come back through locals captured by
 * reference. Tests that click or hover run frames first, since a widget has no rectangle until it
 * is drawn. Text fitting is checked inside the body, because measuring text needs the current
 * font.
 */
#include "ui/headless_gui.h"
#include "ui/ui.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

using testing_support::HeadlessGui;

namespace {

// Runs body inside a plain window at the top-left corner.
void inWindow(HeadlessGui& gui, const std::function<void()>& body) {
    // The body is copied into the stored lambda, but what it captured by reference is not, so the
    // test's variables must outlive the frames it runs.
    gui.setBody([body] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    });
}

TEST(Anim, StartsAtTheTargetThenEasesAndSnaps) {
    HeadlessGui gui;
    float first = -1, second = -1, snapped = -1;
    int frame = 0;
    inWindow(gui, [&] {
        const ImGuiID id = ImGui::GetID("x");
        if (frame == 0) first = ui::anim(id, 10, 14);
        if (frame == 1) second = ui::anim(id, 20, 14);
        if (frame == 2) {
            ui::anim(ImGui::GetID("y"), 1.0f, 14);
        }
        // The gap is 0.0015, so easing alone would give about 1.0003; getting the exact target
        // shows that a small remainder is dropped at once.
        if (frame == 3) snapped = ui::anim(ImGui::GetID("y"), 1.0015f, 14);
        ++frame;
    });
    gui.frames(4);
    EXPECT_EQ(first, 10);
    // One frame of a sixtieth of a second at speed 14 covers 1 - exp(-0.2333), about 0.208 of the
    // gap, so 10 moves to about 12.08.
    const float expected = 10 + 10 * (1 - std::exp(-14.0f / 60));
    EXPECT_NEAR(second, expected, 1e-4);
    EXPECT_EQ(snapped, 1.0015f);
}

TEST(Anim, ValuesGoWithTheirContext) {
    for (float target : {10.0f, 20.0f}) {
        HeadlessGui gui;
        float first = -1;
        // Both passes use the same window name and id, so a value that survived the first context
        // would make the second pass start from 10 instead of 20.
        inWindow(gui, [&] { first = ui::anim(ImGui::GetID("x"), target, 14); });
        gui.frames();
        EXPECT_EQ(first, target) << "a new context starts every value at its target";
    }
}

TEST(FitSize, ShrinksToTheWidth) {
    HeadlessGui gui;
    float fitted = 0, kept = 0;
    inWindow(gui, [&] {
        ImFont* font = ImGui::GetFont();
        ImGui::PushFont(font, 44);
        const float width = ImGui::CalcTextSize("VELMORA").x;
        ImGui::PopFont();
        // Text width grows in proportion to size, so half the width must give half of 44; one unit
        // to spare leaves the size alone.
        fitted = ui::fitSize(font, 44, "VELMORA", width / 2);
        kept = ui::fitSize(font, 44, "VELMORA", width + 1);
    });
    gui.frames();
    EXPECT_NEAR(fitted, 22, 1e-3);
    EXPECT_EQ(kept, 44);
}

TEST(Segmented, AnyClickReportsAndSetsTheSegment) {
    HeadlessGui gui;
    const char* labels[] = {"30", "60"};
    int current = 1;
    int clicks = 0;
    float highlight = -1;
    inWindow(gui, [&] {
        if (ui::segmented("fps", labels, 2, &current, 200)) ++clicks;
        ImGui::PushID("fps");
        // Two segments share 200, so segment 1 starts at 100 and segment 0 at 0. After the click
        // on segment 0, a value above 0 means the slide is still under way.
        highlight = ui::anim(ImGui::GetID("hl"), 100.0f * static_cast<float>(current), 18);
        ImGui::PopID();
    });
    gui.frames();
    EXPECT_EQ(highlight, 100) << "the first frame shows the highlight on the current segment";
    gui.clickOn("s", 1);
    EXPECT_EQ(clicks, 1) << "clicking the current segment still reports";
    EXPECT_EQ(current, 1);
    gui.clickOn("s", 0);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(current, 0);
    EXPECT_GT(highlight, 0) << "the highlight slides, it does not jump";
}

TEST(Toggle, ClickFlipsTheValueInTheSameFrame) {
    HeadlessGui gui;
    bool value = false;
    bool reported_with = false;
    int clicks = 0;
    inWindow(gui, [&] {
        ImGui::PushID("row");
        if (ui::toggle("ignored", &value)) {
            ++clicks;
            // Read while the click is being reported, so it is true only if toggle flipped the
            // value before returning.
            reported_with = value;
        }
        ImGui::PopID();
    });
    gui.frames();
    const ImRect rect = gui.rectOf("t");
    EXPECT_NEAR(rect.GetWidth(), 46, 0.01);
    EXPECT_NEAR(rect.GetHeight(), 24, 0.01);
    gui.clickOn("t");
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(value);
    EXPECT_TRUE(reported_with);
}

TEST(Card, EmptyTitleDrawsNoTitleLine) {
    HeadlessGui gui;
    float with_title = 0, without = 0;
    inWindow(gui, [&] {
        ui::beginCard("a", "");
        // The cursor position is relative to the child window the card opened, so the two cards
        // compare directly although they sit at different heights.
        without = ImGui::GetCursorPosY();
        ImGui::EndChild();
        ui::beginCard("b", "T\u00cdTULO");
        with_title = ImGui::GetCursorPosY();
        ImGui::EndChild();
    });
    gui.frames(2);
    EXPECT_EQ(without, 16) << "only the card's padding";
    EXPECT_GT(with_title, without + 4);
}

}  // namespace

namespace fitting {

struct FitCase {
    const char* what;
    std::string text;
    ui::Elide where;
    std::string head, tail;  // what the shortened text starts and ends with
};

TEST(FitText, ShortensWhereTheKindOfTextSaysAndNeverPastTheWidth) {
    HeadlessGui gui;
    const std::string path = "/home/jogadora/Jogos/PlayStation 2/Velmora Quenth (NTSC-U)/imagens/velmora.iso";
    const FitCase cases[] = {
        {"a path keeps its start and its file name", path, ui::Elide::Middle, "/home", "velmora.iso"},
        {"a message keeps its start", "O mod \"Texturas\" falhou ao ativar (c\u00f3digo 3) e mais texto depois",
         ui::Elide::End, "O mod", "\u2026"},
        {"characters of several bytes are never cut in half",
         "\u65e5\u672c\u8a9e\u306e\u30c6\u30af\u30b9\u30c1\u30e3\u6539\u5584\u30d1\u30c3\u30af\u65e5\u672c\u8a9e",
         ui::Elide::Middle, "\u65e5", "\u8a9e"},
    };
    inWindow(gui, [&] {
        for (const FitCase& c : cases) {
            SCOPED_TRACE(c.what);
            const float whole = ImGui::CalcTextSize(c.text.c_str()).x;
            EXPECT_EQ(ui::fitText(c.text, whole, c.where), c.text) << "a text that fits stays whole";
            for (float width : {whole * 0.7f, whole * 0.4f, 40.0f}) {
                const std::string shown = ui::fitText(c.text, width, c.where);
                EXPECT_LE(ImGui::CalcTextSize(shown.c_str()).x, width);
                EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
                if (width < 100) continue;  // too narrow to keep whole words
                EXPECT_EQ(shown.rfind(c.head, 0), 0u) << shown;
                EXPECT_TRUE(shown.size() >= c.tail.size() &&
                            shown.compare(shown.size() - c.tail.size(), c.tail.size(), c.tail) == 0)
                    << shown;
                // Cutting goes by whole characters, so some room may stay empty; the slack allowed
                // is twice the width of one wide character plus the mark.
                EXPECT_GE(ImGui::CalcTextSize(shown.c_str()).x, width - ImGui::CalcTextSize("\u65e5\u2026").x * 2)
                    << "it uses the room it has: " << shown;
            }
        }
        EXPECT_EQ(ui::fitText(path, 1, ui::Elide::Middle), "\u2026") << "no room: only the mark";
    });
    gui.frames();
}

TEST(FittedText, AShortenedTextShowsItsWholeOnHoverAndOnKeyboardFocus) {
    HeadlessGui gui;
    const std::string path = "/home/jogadora/Jogos/PlayStation 2/Velmora Quenth (NTSC-U)/imagens/velmora.iso";
    bool tooltip = false;
    inWindow(gui, [&] {
        ui::fittedText("curto", 300, ui::Elide::End);
        ui::fittedText(path, 200, ui::Elide::Middle);
        ImGuiWindow* shown = ImGui::FindWindowByName("##Tooltip_00");
        // Dear ImGui keeps a tooltip's window after it hides, so finding it by name is not enough;
        // Active tells whether it was submitted this frame.
        tooltip = shown != nullptr && shown->Active;
    });
    gui.frames(2);
    ASSERT_TRUE(gui.has("fit"));
    EXPECT_LE(gui.rectOf("fit").GetWidth(), 200.0f);
    EXPECT_FALSE(tooltip);

    gui.moveMouse(gui.centerOf("fit").x, gui.centerOf("fit").y);
    gui.frames(40);  // the tooltip waits a moment for a resting pointer
    EXPECT_TRUE(tooltip) << "hover";

    // This point is still inside the 600 by 400 window but off the text, so the tooltip seen after
    // Tab comes from focus, not from the pointer.
    gui.moveMouse(590, 390);
    gui.frames(3);
    EXPECT_FALSE(tooltip);
    gui.pressKey(ImGuiKey_Tab);
    gui.frames(3);
    EXPECT_TRUE(gui.focusOn("fit")) << "the keyboard reaches it";
    EXPECT_TRUE(tooltip) << "keyboard focus";
}

}  // namespace fitting
