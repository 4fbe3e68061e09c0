#include "ui/headless_gui.h"
#include "ui/ui.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

using testing_support::HeadlessGui;

namespace {

// Runs body inside a plain window at the top-left corner.
void inWindow(HeadlessGui& gui, const std::function<void()>& body) {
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
        if (frame == 3) snapped = ui::anim(ImGui::GetID("y"), 1.0015f, 14);
        ++frame;
    });
    gui.frames(4);
    EXPECT_EQ(first, 10);
    const float expected = 10 + 10 * (1 - std::exp(-14.0f / 60));
    EXPECT_NEAR(second, expected, 1e-4);
    EXPECT_EQ(snapped, 1.0015f);
}

TEST(Anim, ValuesGoWithTheirContext) {
    for (float target : {10.0f, 20.0f}) {
        HeadlessGui gui;
        float first = -1;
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
