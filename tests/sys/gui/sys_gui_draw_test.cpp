// Retained drawing, control geometry, and the screen's styles and colour records.
#include <gtest/gtest.h>

#include "tests/sys/guarded_surface.h"
#include "tests/sys/gui/gui_fixture.h"

namespace {

// Fills its screen rectangle in one colour, as a visible control would.
class PaintingControl : public RecordingControl {
public:
    explicit PaintingControl(uint8_t colour) : colour_(colour) {}
    void Draw(SYS_SURFACE& surface) override
    {
        RecordingControl::Draw(surface);
        SYS_RECT r = ScreenRect();
        surface.FillRect(r, colour_);
    }

private:
    uint8_t colour_;
};

// Counts the calls and then lets the real panel paint, so a test can check both the number of
// backgrounds and their pixels.
class CountingPanel : public SYS_GUI_PANEL {
public:
    void PaintBackground(SYS_SURFACE& surface) override
    {
        ++backgrounds;
        SYS_GUI_PANEL::PaintBackground(surface);
    }
    int backgrounds = 0;
};

// Sets just the fill entry. A panel whose colour index leads to FillRecord(5) paints the value 5.
SYS_COLOUR_RECORD FillRecord(uint16_t fill)
{
    SYS_COLOUR_RECORD record;
    record.values[SYS_COLOUR_RECORD::kFillIndex] = fill;
    return record;
}

TEST(GuiDraw, OnlyDirtyControlsAreDrawnAndRedrawAgainGivesOneMore)
{
    RecordingScreen screen;
    screen.Create(0, 0, 40, 40);
    GuardedSurface target(40, 40);
    RecordingControl* plain = AddRecordingControl(*screen.root, Box(0, 0, 5, 5), 1);
    RecordingControl* twice = AddRecordingControl(*screen.root, Box(5, 0, 5, 5), 2);
    // This flag keeps the control dirty for one pass more: of the three passes the first draws
    // both controls, the second only this one, the third neither.
    twice->flags |= SYS_CTRL_REDRAW_AGAIN;

    for (int i = 0; i < 3; ++i) screen.Draw(target.surface);
    EXPECT_EQ(plain->draws, 1);
    EXPECT_EQ(twice->draws, 2);

    plain->Invalidate();
    screen.Draw(target.surface);
    EXPECT_EQ(plain->draws, 2);
    EXPECT_EQ(twice->draws, 2);

    // A panel that redraws twice marks every control for two draws.
    screen.root->redrawTwice = 1;
    plain->Invalidate();
    for (int i = 0; i < 3; ++i) screen.Draw(target.surface);
    EXPECT_EQ(plain->draws, 4);

    // Nothing has invalidated the second control since its count was checked at 2, so its third
    // draw comes from activating the screen.
    screen.Activate();
    screen.Draw(target.surface);
    EXPECT_EQ(twice->draws, 3);
}

TEST(GuiDraw, BackgroundOncePerRepaintFlagAndSubPanelsOverControlsFirstAddedOnTop)
{
    RecordingScreen screen;
    screen.Create(0, 0, 12, 4);
    // Panel colours are record indexes, not pixel values: index 0 paints 1, index 1 paints 2 and
    // index 2 paints 3.
    screen.SetColourRecord(0, FillRecord(1));
    screen.SetColourRecord(1, FillRecord(2));
    screen.SetColourRecord(2, FillRecord(3));
    auto* root = new CountingPanel();
    root->Init(0, 0, 12, 4, 0);
    screen.AddPanel(root);
    root->AddControl(new PaintingControl(9));
    root->Controls().front()->Init(Box(0, 0, 12, 4), 1, 0, -1);
    auto* first = new SYS_GUI_PANEL();
    first->Init(4, 0, 8, 4, 1);
    auto* second = new SYS_GUI_PANEL();
    second->Init(6, 0, 10, 4, 2);
    // The order of adding decides what lies on top. The first panel spans columns 4 to 7, the
    // second 6 to 9, and the shared columns 6 and 7 show the first one's 2.
    root->AddPanel(first);
    root->AddPanel(second);

    GuardedSurface target(12, 4);
    screen.Draw(target.surface);
    screen.Draw(target.surface);
    EXPECT_EQ(root->backgrounds, 1);
    // Control 9 over the background, then the second panel (3), then the first (2) on top.
    EXPECT_EQ(target.Rows()[0], "999922223399");
    EXPECT_TRUE(target.GuardsIntact());

    root->MarkAllDirty();
    screen.Draw(target.surface);
    EXPECT_EQ(root->backgrounds, 2);
}

TEST(GuiDraw, BackgroundsKeepTheLayoutAndNeedARecord)
{
    RecordingScreen screen;
    screen.Create(0, 0, 100, 100);
    screen.SetColourRecord(0, FillRecord(5));
    // The root must not paint here, as its fill could cover columns 0 and 1, which are expected to
    // stay untouched.
    screen.root->panelFlags = SYS_PANEL_TRANSPARENT;
    auto* wide = new SYS_GUI_PANEL();
    wide->Init(2, 1, 50, 3, 0);  // passes the surface's right edge
    screen.AddPanel(wide);
    GuardedSurface target(8, 4);
    screen.Draw(target.surface);
    EXPECT_EQ(target.Rows()[1], "..555555");
    // The fill stops at column 7, but cutting it must not shorten the panel itself, or the layout
    // would depend on the surface last drawn on.
    EXPECT_EQ(wide->rect.right, 50);
    EXPECT_TRUE(target.GuardsIntact());

    // Colour 10 and a detached panel have no record: nothing is painted.
    GuardedSurface untouched(8, 4);
    // The table holds records 0 to 9, so 10 is the first index that finds none.
    wide->colour = 10;
    wide->PaintBackground(untouched.surface);
    SYS_GUI_PANEL detached;
    detached.Init(0, 0, 8, 4, 0);
    detached.PaintBackground(untouched.surface);
    detached.PaintBackgroundRect(untouched.surface, Box(0, 0, 8, 4), 0);
    EXPECT_EQ(untouched.Rows()[1], "........");

    wide->colour = 0;
    wide->panelFlags = SYS_PANEL_TRANSPARENT;
    wide->PaintBackground(untouched.surface);
    EXPECT_EQ(untouched.Rows()[1], "........");
}

TEST(GuiControl, GeometryInAPanelAndWithout)
{
    SYS_GUI_PANEL panel;
    panel.Init(100, 50, 300, 300, 0);
    RecordingControl control;
    control.Init(SYS_RECT::FromEdges(10, 10, 20, 20), 1, 0, -1);
    EXPECT_EQ(control.ScreenRect().left, 10);  // no panel yet
    control.panel = &panel;
    // The panel's origin is added to both corners: 10 + 100 = 110 across and 10 + 50 = 60 down.
    const SYS_RECT r = control.ScreenRect();
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{110, 60, 120, 70}));
    // The left and top edges belong to the control, the right and bottom edges do not: 119, 69 is
    // the last point inside.
    EXPECT_TRUE(control.HitTest(110, 60));
    EXPECT_TRUE(control.HitTest(119, 69));
    EXPECT_FALSE(control.HitTest(120, 70));
    EXPECT_FALSE(control.HitTest(120, 65));
    EXPECT_FALSE(control.HitTest(115, 70));
    control.panel = nullptr;

    RecordingControl mirrored;
    // Corners given in reverse order still yield positive sizes, 30 - 10 = 20 and 40 - 25 = 15,
    // while the first corner stays the origin.
    mirrored.Init(SYS_RECT::FromEdges(30, 40, 10, 25), 2, 0, -1);
    EXPECT_EQ(mirrored.rect.left, 30);
    EXPECT_EQ(mirrored.rect.Width(), 20);
    EXPECT_EQ(mirrored.rect.Height(), 15);
    EXPECT_EQ(mirrored.flags, SYS_CTRL_DIRTY);
    EXPECT_EQ(mirrored.hotKey, 0);
}

TEST(GuiControl, EnableMarksOnlyAChange)
{
    RecordingScreen screen;
    screen.Create(0, 0, 40, 40);
    RecordingControl* control = AddRecordingControl(*screen.root, Box(0, 0, 5, 5), 1);
    // Clears the dirty mark left by Init, so that a mark seen below comes from Enable.
    control->flags = 0;
    control->Enable(1);
    EXPECT_EQ(control->flags, 0);
    control->Enable(0);
    EXPECT_EQ(control->flags, SYS_CTRL_DISABLED | SYS_CTRL_DIRTY);
    control->flags = SYS_CTRL_DISABLED;
    control->Enable(0);
    EXPECT_EQ(control->flags, SYS_CTRL_DISABLED);
    control->Enable(1);
    EXPECT_EQ(control->flags, SYS_CTRL_DIRTY);

    // Without a panel only the flag changes.
    RecordingControl loose;
    loose.flags = 0;
    loose.Enable(0);
    EXPECT_EQ(loose.flags, SYS_CTRL_DISABLED);
    loose.Invalidate();
    EXPECT_EQ(loose.Style(), nullptr);
}

TEST(GuiControl, SubSurfaceIsCutAtTheSurfaceEdges)
{
    GuardedSurface target(40, 30);
    SYS_GUI_PANEL panel;
    panel.Init(10, 5, 40, 30, 0);
    RecordingControl control;
    control.panel = &panel;
    // An offset of -1 stands for a null pointer; the others count from the first pixel, x plus y
    // times the pitch.
    struct Case {
        SYS_RECT rect;
        int width, height, offset;
    } cases[] = {
        {Box(0, 0, 8, 6), 8, 6, 10 + 5 * target.surface.pitch},
        {Box(25, 20, 20, 20), 5, 5, 35 + 25 * target.surface.pitch},
        {Box(-20, 0, 8, 6), 0, 0, -1},
        {Box(0, -10, 8, 6), 0, 0, -1},
        {Box(2000, 2000, 10, 10), 0, 0, -1},
    };
    // The panel's origin (10, 5) is added first. The box at (25, 20) starts at 35, 25 on a 40 by
    // 30 surface, which leaves 5 by 5 of its 20 by 20. An origin left of or above the surface,
    // such as y = -10 + 5 = -5, gives an empty result.
    for (const Case& c : cases) {
        control.rect = c.rect;
        const SYS_SURFACE sub = control.SubSurface(target.surface);
        EXPECT_EQ(sub.width, c.width) << c.rect.left;
        EXPECT_EQ(sub.height, c.height) << c.rect.left;
        if (c.offset >= 0)
            EXPECT_EQ(sub.bits - target.surface.bits, c.offset);
        else
            EXPECT_EQ(sub.bits, nullptr);
        EXPECT_EQ(sub.pitch, target.surface.pitch);
    }
}

TEST(GuiScreen, StylesAndRecordsByIndexAndTheirBounds)
{
    RecordingScreen screen;
    SYS_TEXT_STYLE style;
    style.text = 42;
    // Styles have indexes 0 to 19 and colour records 0 to 9. A setter reports 1 or 0, and a getter
    // past the end gives null.
    EXPECT_EQ(screen.SetTextStyle(19, style), 1);
    EXPECT_EQ(screen.TextStyle(19)->text, 42);
    EXPECT_EQ(screen.SetTextStyle(20, style), 0);
    EXPECT_EQ(screen.TextStyle(20), nullptr);
    EXPECT_EQ(screen.SetColourRecord(9, FillRecord(7)), 1);
    EXPECT_EQ(screen.ColourRecord(9)->Fill(), 7);
    EXPECT_EQ(screen.SetColourRecord(10, FillRecord(7)), 0);
    EXPECT_EQ(screen.ColourRecord(10), nullptr);

    // Through the panels: a control finds its style up at the screen.
    screen.Create(0, 0, 10, 10);
    EXPECT_EQ(screen.TextStyle(19)->text, 0);  // Create starts from zero-filled tables
    screen.SetTextStyle(3, style);
    auto* panel = new SYS_GUI_PANEL();
    panel->Init(0, 0, 10, 10, 0);
    screen.AddPanel(panel);
    RecordingControl* control = AddRecordingControl(*panel, Box(0, 0, 2, 2), 1);
    // The control stores just an index; the lookup climbs through its panel to the screen.
    control->style = 3;
    EXPECT_EQ(control->Style(), screen.TextStyle(3));
    control->style = 20;
    EXPECT_EQ(control->Style(), nullptr);
    EXPECT_EQ(panel->OwnerScreen(), &screen);

    screen.spare = 5;
    screen.hint = 3;
    // Destroy resets the fields, the hint to -1, and clears the styles, but the table still
    // answers: index 3 gives a zeroed style, not null.
    screen.Destroy();
    EXPECT_EQ(screen.root, nullptr);
    EXPECT_EQ(screen.currentPanel, nullptr);
    EXPECT_EQ(screen.spare, 0u);
    EXPECT_EQ(screen.hint, -1);
    EXPECT_EQ(screen.TextStyle(3)->text, 0);
}

}  // namespace
