// The game controls drawn on a plain frame with a font of single-pixel glyphs, and their
// geometry and setters.
#include <gtest/gtest.h>

#include "game/play/check_label.h"
#include "game/play/count_button.h"
#include "game/play/formation_view.h"
#include "game/play/icon_button.h"
#include "game/play/progress_bar.h"
#include "game/play/slider.h"
#include "game/play/text_button.h"
#include "game/play/ware_icon.h"
#include "tests/game/play/play_fixture.h"

namespace {

using playtest::Frame;
using playtest::ReadText;

// Draws each play control on a frame in memory and judges it by what lands there: the count of
// pixels of one colour, the text read back from the glyphs, and the pixels outside a rectangle.
// Sprites, textures and texts are set by number first, because the controls are handed their
// sprites when they are built. Controls that draw go through the screen by way of the fixture's
// helper, while pure geometry is checked on controls standing alone on the stack. The colour below
// fills the test icons, so an expected count is icon width times height, 16 for a 4 x 4 one.
constexpr uint8_t kIconColour = 77;

class GameControls : public ::testing::Test {
protected:
    // Returns the pointer with its own type, so that a test can build, register and keep a control
    // in one expression. The tests do not delete it themselves: they call DeleteControl or leave
    // it with the screen.
    template <typename T>
    T* Add(T* control)
    {
        gui.screen.AddControl(control);
        return control;
    }
    playtest::Gui gui;
    Frame frame{320, 240};
};

TEST_F(GameControls, CountButtonShowsDashForZeroAndNothingWithoutACount)
{
    gui.SetSprite(5, 4, 4, kIconColour);
    struct Case {
        int32_t count;
        const char* text;
    };
    // Only -1 stands for "no count" here. Another negative such as -5 is written out as a number,
    // so a check for "below zero" would break the last case.
    for (const Case& c : {Case{0, "-"}, Case{-1, ""}, Case{27, "27"}, Case{-5, "-5"}}) {
        // A new frame for each case keeps the pixel counts from adding up over the loop.
        Frame f(320, 240);
        auto* b = Add(new CountButton(SYS_RECT::FromSize(10, 10, 40, 40), 3, gui.sprites.Get(5), -1, nullptr, 0));
        b->SetCount(c.count);
        b->Draw(f.surface);
        EXPECT_EQ(ReadText(f.surface, SYS_RECT::FromSize(10, 10, 40, 40)), c.text) << c.count;
        // The icon is expected in every case, also when there is no text under it.
        EXPECT_EQ(f.Count(kIconColour), 16);
        EXPECT_EQ(f.OutsideBox(SYS_RECT::FromSize(10, 10, 40, 40)), 0);
        // The next case puts a control with the same id in the same place, so this one has to
        // leave the screen first.
        gui.screen.DeleteControl(b);
    }
}

TEST_F(GameControls, DisabledCountButtonShowsTheLockInsteadOfItsIcon)
{
    gui.SetSprite(5, 4, 4, kIconColour);
    gui.SetSprite(CountButton::kLockedSprite, 3, 3, 88);
    auto* b = Add(new CountButton(SYS_RECT::FromSize(10, 10, 40, 40), 3, gui.sprites.Get(5), -1, nullptr, 0));
    b->Enable(0);
    b->Draw(frame.surface);
    EXPECT_EQ(frame.Count(kIconColour), 0);
    // The 3 x 3 lock gives 9 pixels, and the zero count above shows that it replaces the icon
    // instead of covering part of it.
    EXPECT_EQ(frame.Count(88), 9);
}

TEST_F(GameControls, WareIconLayouts)
{
    gui.SetSprite(350, 4, 4, kIconColour);
    gui.texts.SetText(40, "wood");
    struct Case {
        uint8_t layout;
        int32_t count;
        int icons;
        const char* text;
    };
    // Caption text goes in the text colour, one '#' per glyph.
    for (const Case& c : {Case{1, 0, 0, "####"}, Case{1, 3, 3, "####"}, Case{0, 0, 1, "-"}, Case{0, 12, 1, "12"},
                          Case{2, 4, 1, "4"}}) {
        Frame f(320, 240);
        const SYS_RECT box = SYS_RECT::FromSize(20, 20, 100, 30);
        auto* w = Add(new WareIcon(box, gui.sprites.Get(350), nullptr, 40, c.layout, 0));
        w->SetCount(c.count);
        w->Draw(f.surface);
        // With layout 1 and a count of 3 this is 16 x 3 = 48 pixels, which holds only while the
        // icons do not overlap.
        EXPECT_EQ(f.Count(kIconColour), 16 * c.icons) << int(c.layout) << " " << c.count;
        EXPECT_EQ(ReadText(f.surface, box), c.text) << int(c.layout) << " " << c.count;
        gui.screen.DeleteControl(w);
    }
}

TEST_F(GameControls, ControlsDrawOnlyInsideTheirRectangle)
{
    gui.SetSprite(350, 6, 6, kIconColour);
    gui.SetSprite(Slider::kKnobSprite, 12, 12, 90);
    const SYS_RECT box = SYS_RECT::FromSize(30, 30, 40, 20);
    auto* w = Add(new WareIcon(box, gui.sprites.Get(350), nullptr, 40, 1, 0));
    // Side by side, 200 icons of 6 pixels would need 1200 pixels, and the box has 40.
    w->SetCount(200);  // a stock from a save
    w->Draw(frame.surface);
    // A slider 40 wide has a track of 40 - 32 - 10 = -2 pixels, so the 12-pixel knob at the last
    // value and the 16-glyph caption both lack room.
    auto* s = Add(new Slider(SYS_RECT::FromSize(30, 30, 40, 20), 9, gui.sprites.Get(350), nullptr, "abcdefghijklmnop", 0));
    s->SetMaximum(3);
    s->SetValue(3);
    s->Draw(frame.surface);
    auto* p = Add(new ProgressBar(box, 3, 3, 1, 0));
    p->Draw(frame.surface);
    // The three controls share one box and one frame, so this single count covers them all.
    EXPECT_EQ(frame.OutsideBox(box), 0);
}

TEST_F(GameControls, SliderSplitsItsTrackIntoMaximumPlusOneParts)
{
    // Track from left + 32 to right - 10: 60 pixels, 10 per part with maximum 5.
    Slider s(SYS_RECT::FromSize(100, 0, 102, 20), 9, nullptr, nullptr, "", 0);
    s.SetMaximum(5);
    struct Case {
        int32_t x;
        int32_t value;
    };
    // Points left of the track give 0 and points right of it the maximum. Inside, the part is (x -
    // 132) / 10 rounded down: 141 gives 0, 142 gives 1, 171 gives 3. At 192 the division would
    // give 6, which is held to 5.
    for (const Case& c : {Case{0, 0}, Case{131, 0}, Case{132, 0}, Case{141, 0}, Case{142, 1}, Case{171, 3},
                          Case{191, 5}, Case{192, 5}, Case{400, 5}})
        EXPECT_EQ(s.ValueAt(c.x), c.value) << c.x;
    s.SetValue(2);
    // The offset counts from the control's left edge: 20 + 5 + 32 = 57, the middle of part 2,
    // which covers 52 to 61.
    EXPECT_EQ(s.KnobOffset(), 2 * 60 / 6 + 5 + 32);
    s.SetValue(9);
    EXPECT_EQ(s.value, 5);
    // A width of 30 leaves 30 - 42 = -12 pixels of track. ValueAt must still answer, and the
    // answer is 0.
    Slider narrow(SYS_RECT::FromSize(0, 0, 30, 20), 9, nullptr, nullptr, "", 0);
    narrow.SetMaximum(5);
    EXPECT_LE(narrow.TrackWidth(), 0);
    EXPECT_EQ(narrow.ValueAt(50), 0);
}

TEST_F(GameControls, SliderDragSetsTheValueAndHitsOnlyItsKnob)
{
    gui.SetSprite(Slider::kKnobSprite, 10, 10, 90);
    auto* s = Add(new Slider(SYS_RECT::FromSize(100, 0, 102, 40), 9, nullptr, nullptr, "", 0));
    s->SetMaximum(5);
    // (175 - 132) / 10 rounds down to 4, the value expected below.
    EXPECT_EQ(s->Drag(175, 30), 1);
    EXPECT_EQ(s->value, 4);
    // KnobOffset is relative to the control, so its left edge is added: 100 + 4 x 10 + 5 + 32 =
    // 177.
    const int knob = 100 + s->KnobOffset();
    EXPECT_EQ(s->HitTest(knob, 30), 1);
    EXPECT_EQ(s->HitTest(knob, 10), 0);  // upper half
    EXPECT_EQ(s->HitTest(knob - 30, 30), 0);
}

TEST_F(GameControls, ProgressBarTexts)
{
    struct Case {
        int32_t maximum, value;
        uint8_t mode;
        const char* label;
        int32_t percent;
    };
    // Mode 0 writes the percentage, 1 the value over the maximum, 2 the value alone and 3 nothing.
    // Percentages round down, so 2 of 3 is 66. They stay within 0 to 100, and a maximum of 0 gives
    // 0 instead of a division by zero.
    for (const Case& c : {Case{3, 1, 0, "33%", 33}, Case{3, 1, 1, "1/3", 33}, Case{3, 2, 2, "2", 66},
                          Case{3, 1, 3, "", 33}, Case{0, 5, 0, "0%", 0}, Case{10, 50, 0, "100%", 100},
                          Case{10, -4, 0, "0%", 0}}) {
        ProgressBar p(SYS_RECT::FromSize(0, 0, 50, 10), c.maximum, c.value, c.mode, 0);
        EXPECT_EQ(p.Label(), c.label) << c.maximum << " " << c.value;
        EXPECT_EQ(p.Percent(), c.percent);
    }
    auto* p = Add(new ProgressBar(SYS_RECT::FromSize(0, 0, 102, 12), 3, 1, 0, 0));
    p->SetFillColours(70, 71);
    p->Draw(frame.surface);
    // Three glyphs, each with its shadow one pixel right, centred past the filled part.
    EXPECT_EQ(ReadText(frame.surface, SYS_RECT::FromSize(0, 0, 102, 12)), "######");
    // The two fill colours are added up, so the test does not depend on how the bar shares its
    // area between them.
    EXPECT_EQ(frame.Count(70) + frame.Count(71), 33 * 10);  // (102 - 2) x 33 % wide, 10 high
}

TEST_F(GameControls, FormationRowsAndMarks)
{
    struct Case {
        uint16_t count, columns, rows, step;
    };
    // Rows are the count divided by the columns, rounded up: 10 in 3 columns needs 4. The expected
    // steps fit the longer side minus 2, held within 0 to 5: 4 rows give 2, 8 columns give 5.
    for (const Case& c : {Case{10, 3, 4, 2}, Case{2, 2, 1, 0}, Case{9, 3, 3, 1}, Case{1, 1, 1, 0}, Case{25, 5, 5, 3},
                          Case{40, 8, 5, 5}, Case{100, 1, 100, 5}}) {
        FormationView v(SYS_RECT::FromSize(0, 0, 60, 60), 200);
        v.SetColumns(c.columns);
        v.SetCount(c.count);
        EXPECT_EQ(v.Rows(), c.rows);
        EXPECT_EQ(v.MarkSprite(), 200 + c.step) << c.count << "/" << c.columns;
    }
    // Ten units in 3 columns use step 2, hence sprite 202. At one pixel per mark, the count below
    // is the number of marks, with a last row of just one.
    gui.SetSprite(202, 1, 1, 91);
    auto* v = Add(new FormationView(SYS_RECT::FromSize(0, 0, 60, 60), 200));
    v->SetColumns(3);
    v->SetCount(10);
    v->Draw(frame.surface);
    EXPECT_EQ(frame.Count(91), 10);
}

TEST_F(GameControls, IconButtonsAtDifferentPlacesShowDifferentTextureParts)
{
    gui.SetTexture(401, 256, 256);
    gui.SetSprite(22, 4, 4, kIconColour);
    auto* a = Add(new IconButton(SYS_RECT::FromSize(0, 0, 30, 30), 5, gui.sprites.Get(22), 0, -1, 0));
    auto* b = Add(new IconButton(SYS_RECT::FromSize(37, 11, 30, 30), 6, gui.sprites.Get(22), 0, -1, 0));
    a->Draw(frame.surface);
    b->Draw(frame.surface);
    EXPECT_EQ(a->textureX, 0);
    // The offset follows the button's own left and top, 37 and 11, so two buttons do not show the
    // same piece of the texture.
    EXPECT_EQ(b->textureX, 37);
    EXPECT_EQ(b->textureY, 11);
    // Face pixel (10, 10) of each button shows texture (offset + 10).
    EXPECT_NE(frame.pixels[10 + 10 * 320], frame.pixels[47 + 21 * 320]);
    EXPECT_EQ(frame.Count(kIconColour), 32);
}

TEST_F(GameControls, TextureNoLargerThanTheButtonGivesOffsetZero)
{
    // The texture is only one pixel larger than the button, and a position of 50 still has to give
    // offset 0.
    gui.SetTexture(401, 31, 31);
    gui.SetSprite(22, 4, 4, kIconColour);
    auto* a = Add(new IconButton(SYS_RECT::FromSize(50, 50, 30, 30), 5, gui.sprites.Get(22), 0, -1, 0));
    a->Draw(frame.surface);
    EXPECT_EQ(a->textureX, 0);
    EXPECT_EQ(a->textureY, 0);
    EXPECT_EQ(frame.OutsideBox(SYS_RECT::FromSize(50, 50, 30, 30)), 0);
    gui.screen.TextStyle(0)->extra = nullptr;
    // With the style's texture gone, only the icon may be drawn. That needs an untouched frame,
    // since the first one already holds texture pixels.
    Frame bare(320, 240);
    a->Draw(bare.surface);
    EXPECT_EQ(bare.Count(kIconColour), 16);
    EXPECT_EQ(bare.Count(0), 320 * 240 - 16);
}

TEST_F(GameControls, TextButtonAndCheckLabelWriteTheirTexts)
{
    auto* t = Add(new TextButton(SYS_RECT::FromSize(0, 0, 40, 20), 5, "ok", 0, -1, 0));
    t->Draw(frame.surface);
    EXPECT_EQ(ReadText(frame.surface, SYS_RECT::FromSize(0, 0, 40, 20)), "ok");
    auto* c = Add(new CheckLabel(SYS_RECT::FromSize(0, 100, 60, 10), 7, "ab", 0, false));
    c->Draw(frame.surface);
    EXPECT_EQ(ReadText(frame.surface, SYS_RECT::FromSize(0, 100, 60, 10)), "Oab");
    c->Toggle();
    // This draws over the earlier picture, so the X has to replace the O and not mix with it.
    c->Draw(frame.surface);
    EXPECT_EQ(ReadText(frame.surface, SYS_RECT::FromSize(0, 100, 60, 10)), "Xab");
}

TEST_F(GameControls, SettersMarkForRedrawOnlyOnAChange)
{
    auto* b = Add(new CountButton(SYS_RECT::FromSize(0, 0, 40, 40), 3, nullptr, -1, nullptr, 0));
    auto* p = Add(new ProgressBar(SYS_RECT::FromSize(0, 50, 40, 10), 10, 2, 0, 0));
    auto* s = Add(new Slider(SYS_RECT::FromSize(0, 70, 100, 20), 4, nullptr, nullptr, "", 0));
    auto* w = Add(new WareIcon(SYS_RECT::FromSize(0, 100, 40, 40), nullptr, nullptr, 40, 0, 0));
    auto* c = Add(new CheckLabel(SYS_RECT::FromSize(0, 150, 40, 10), 7, "ab", 0, true));
    auto* f = Add(new FormationView(SYS_RECT::FromSize(0, 170, 40, 40), 200));
    b->SetCount(4);
    // The maximum goes first, because SetValue holds the value to the maximum of that moment.
    s->SetMaximum(5);
    s->SetValue(2);
    w->SetCount(3);
    f->SetCount(3);
    gui.screen.Draw(frame.surface);  // clears every dirty mark
    // If a mark were still set here, the checks below could not tell a needless redraw from an old
    // one.
    for (SYS_GUI_CONTROL* control : gui.screen.root->Controls()) ASSERT_FALSE(control->flags & SYS_CTRL_DIRTY);
    b->SetCount(4);
    p->SetValue(2);
    p->SetValue(12);  // clamps to the 10 it would be... it was 2, so this is a change
    s->SetValue(2);
    w->SetCount(3);
    c->SetChecked(true);
    f->SetCount(3);
    EXPECT_FALSE(b->flags & SYS_CTRL_DIRTY);
    EXPECT_TRUE(p->flags & SYS_CTRL_DIRTY);
    EXPECT_FALSE(s->flags & SYS_CTRL_DIRTY);
    EXPECT_FALSE(w->flags & SYS_CTRL_DIRTY);
    EXPECT_FALSE(c->flags & SYS_CTRL_DIRTY);
    EXPECT_FALSE(f->flags & SYS_CTRL_DIRTY);
    // Clears the mark that the change to 10 left, so the next check sees only the effect of
    // SetValue(30).
    gui.screen.Draw(frame.surface);
    p->SetValue(30);  // clamps to 10 again: no change
    EXPECT_FALSE(p->flags & SYS_CTRL_DIRTY);
    b->SetCount(5);
    EXPECT_TRUE(b->flags & SYS_CTRL_DIRTY);
}

}  // namespace
