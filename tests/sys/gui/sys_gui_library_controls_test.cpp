// The library controls as pixels on a small surface, with a tiny font made here: letters
// are 2 x 3 blocks, O a ring and X a cross of 3 x 3, a space 2 wide, lines 4 apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/gui/sys_gui_box.h"
#include "sys/gui/sys_gui_label.h"
#include "sys/gui/sys_gui_picture.h"
#include "sys/gui/sys_gui_toggle.h"
#include "sys/gui/sys_gui_zone.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_font.h"
#include "tests/sys/guarded_surface.h"
#include "tests/sys/gui/gui_fixture.h"

namespace {

// The values differ from one another so that a digit in the expected rows points to one source of
// colour.
constexpr uint8_t kFill = 2;
constexpr uint8_t kDark = 3;
constexpr uint8_t kText = 4;
constexpr uint8_t kHighlight = 5;
constexpr uint8_t kHover = 6;
constexpr uint8_t kDisabledDark = 8;

// Glyphs are 3 high here, so pixels needs w * 3 bytes. The local bitmap is freed straight away,
// which means later draws depend on the font having its own pixels.
void AddGlyph(SYS_FONT& font, char code, int w, const std::vector<uint8_t>& pixels)
{
    SYS_BITMAP glyph;
    glyph.Create(w, 3, pixels.data());
    font.SetGlyph(static_cast<uint8_t>(code), glyph);
    glyph.Free();
}

class LibraryControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        font_.InitEmpty(3, 0, 2);
        for (char c : std::string("abcdefMusic")) AddGlyph(font_, c, 2, std::vector<uint8_t>(6, 1));
        AddGlyph(font_, 'O', 3, {1, 1, 1, 1, 0, 1, 1, 1, 1});
        AddGlyph(font_, 'X', 3, {1, 0, 1, 0, 1, 0, 1, 0, 1});

        screen_.Create(0, 0, 16, 13);
        screen_.root->panelFlags = SYS_PANEL_TRANSPARENT;
        SYS_COLOUR_RECORD record;
        record.values[SYS_COLOUR_RECORD::kFillIndex] = kFill;
        screen_.SetColourRecord(0, record);
        SYS_TEXT_STYLE style;
        // The style keeps a pointer to the font, so the font has to live as long as the screen can
        // draw with it.
        style.font = &font_;
        style.dark = kDark;
        style.text = kText;
        style.highlight = kHighlight;
        style.hoverText = kHover;
        style.disabledDark = kDisabledDark;
        screen_.SetTextStyle(0, style);
        style.plain = 1;
        screen_.SetTextStyle(1, style);
    }
    void TearDown() override { font_.Free(); }

    template <typename T>
    T* Add(T* control)
    {
        screen_.AddControl(control);
        return control;
    }

    std::vector<std::string> Drawn(SYS_GUI_CONTROL& control, int w = 16, int h = 13)
    {
        // A fresh surface for each call, and a direct Draw instead of a screen pass, so earlier
        // draws leave no trace in the rows.
        GuardedSurface target(w, h);
        control.Draw(target.surface);
        EXPECT_TRUE(target.GuardsIntact());
        return target.Rows();
    }

    SYS_FONT font_;
    RecordingScreen screen_;
};

// Alignment 0 is at the left and centred vertically, 1 starts one row below the top, 2 is centred
// both ways. With 11 rows in the box, 1 + (11 - 3) / 2 = 5 is the row of a centred line. Of two
// lines the first still goes there and the second follows at 9. Across, ab starts at 2 + (12 - 4)
// / 2 = 6 and cdef at 2 + (12 - 8) / 2 = 4.
TEST_F(LibraryControls, LabelAlignmentsPlaceTheText)
{
    struct Case {
        uint8_t alignment;
        const char* text;
        std::vector<std::string> rows;
    } cases[] = {
        {0, "ab", {"................", "..222222222222..", "..222222222222..", "..222222222222..",
                   "..222222222222..", "..444422222222..", "..444422222222..", "..444422222222..",
                   "..222222222222..", "..222222222222..", "..222222222222..", "..222222222222..",
                   "................"}},
        {1, "ab", {"................", "..222222222222..", "..444422222222..", "..444422222222..",
                   "..444422222222..", "..222222222222..", "..222222222222..", "..222222222222..",
                   "..222222222222..", "..222222222222..", "..222222222222..", "..222222222222..",
                   "................"}},
        // Each line is centred by its own width.
        {2, "ab|cdef", {"................", "..222222222222..", "..222222222222..", "..222222222222..",
                        "..222222222222..", "..222244442222..", "..222244442222..", "..222244442222..",
                        "..222222222222..", "..224444444422..", "..224444444422..", "..224444444422..",
                        "................"}},
    };
    for (const Case& c : cases) {
        auto* label = new SYS_GUI_LABEL();
        label->Init(Box(2, 1, 12, 11), c.text, 0, c.alignment);
        Add(label);
        EXPECT_EQ(Drawn(*label), c.rows) << int{c.alignment};
        screen_.DeleteControl(label);
    }
}

TEST_F(LibraryControls, ALabelBreaksAtTheFirstCharacterThatDoesNotFit)
{
    auto* label = new SYS_GUI_LABEL();
    // A "~" colours the next glyph; the break comes at "d", which no longer fits.
    label->Init(Box(0, 0, 7, 8), "a~bcdef", 0, 1);
    Add(label);
    const std::vector<std::string> rows = Drawn(*label, 8, 9);
    EXPECT_EQ(rows, (std::vector<std::string>{"2222222.", "4455442.", "4455442.", "4455442.", "2222222.",
                                              "4444442.", "4444442.", "4444442.", "........"}));
}

TEST_F(LibraryControls, AnEmptyLabelDrawsOnlyItsBackgroundAndAPlainStyleItsGlyphs)
{
    auto* label = new SYS_GUI_LABEL();
    // Style 1 is the plain one, which shows the glyph's own pixel value 1 instead of the text
    // colour 4. The text starts at row 1, so its third row lies one below the box of height 3.
    label->Init(Box(0, 0, 4, 3), "ab", 1, 1);
    Add(label);
    EXPECT_EQ(Drawn(*label, 5, 4), (std::vector<std::string>{"2222.", "1111.", "1111.", "1111."}));
    label->SetText("");
    EXPECT_EQ(label->Text(), nullptr);
    EXPECT_EQ(Drawn(*label, 5, 4), (std::vector<std::string>{"2222.", "2222.", "2222.", "....."}));
    EXPECT_TRUE(label->flags & SYS_CTRL_NO_INPUT);

    // Without a style nothing is drawn at all.
    label->style = 20;
    label->SetText("ab");
    EXPECT_EQ(Drawn(*label, 5, 4), (std::vector<std::string>{".....", ".....", ".....", "....."}));
}

TEST_F(LibraryControls, ACheckedToggleDrawsTheXOverTheO)
{
    auto* toggle = new SYS_GUI_TOGGLE();
    toggle->Init(Box(0, 0, 16, 5), "Music", 7, 0, 1, 0);
    Add(toggle);
    // Row 1 has two columns of margin, the O with its X in columns 2 to 4, its shadow in 5,
    // background in 6, the caption in 7 to 16 and the last shadow in 17. The caption runs on past
    // the box, which is 16 wide, so the surface needs 18 columns.
    const std::vector<std::string> checked = Drawn(*toggle, 18, 5);
    // The shadow one pixel right in the dark colour, the text over it, the X over the O.
    EXPECT_EQ(checked, (std::vector<std::string>{"2222222222222222..", "224443244444444443",
                                                 "224443244444444443", "224443244444444443",
                                                 "2222222222222222.."}));
    // Unchecked, the shadow shows through the hole of the O.
    toggle->Toggle();
    EXPECT_EQ(Drawn(*toggle, 18, 5)[2], "224343244444444443");
    toggle->Toggle();
    EXPECT_EQ(Drawn(*toggle, 18, 5)[2].substr(2, 3), "444");

    toggle->flags |= SYS_CTRL_HOVER;
    EXPECT_EQ(Drawn(*toggle, 18, 5)[1], "226663266666666663");
    // Hover is taken off first to see the disabled look alone: the text turns to the dark colour 3
    // and the shadow to 8.
    toggle->flags &= static_cast<uint16_t>(~SYS_CTRL_HOVER);
    toggle->Enable(0);
    EXPECT_EQ(Drawn(*toggle, 18, 5)[1], "223338233333333338");
}

TEST_F(LibraryControls, AToggleShowsAtMost120BytesOfItsCaption)
{
    auto* toggle = new SYS_GUI_TOGGLE();
    // The string is a temporary that is gone after this line, so the toggle must hold its own
    // copy. Style 1 draws no shadow, which is why the first column after the text shows the fill.
    toggle->Init(Box(0, 0, 400, 5), std::string(300, 'a').c_str(), 7, 1, 0, 0);
    Add(toggle);
    GuardedSurface target(400, 5);
    toggle->Draw(target.surface);
    // "O " then 120 glyphs of 2: the last one ends at 2 + 3 + 2 + 240.
    EXPECT_EQ(target.Rows()[1].substr(245, 3), "112");
    EXPECT_EQ(toggle->Caption().size(), 300u);
}

TEST_F(LibraryControls, PicturesCentreStretchOrSitAtTheTopLeft)
{
    SYS_BITMAP image;
    const uint8_t pixels[] = {1, 2, 3, 4};
    image.Create(2, 2, pixels);
    // The offsets of -1 count only for the picture at the top left, which starts at 1 - 1 = 0 and
    // so reaches outside its box. Centring ignores them: 2 + (8 - 2) / 2 = 5 across and 2 + (6 -
    // 2) / 2 = 4 down.
    image.xOffset = -1;
    image.yOffset = -1;
    uint8_t remap[256];
    // The map changes nothing but 1, so a 9 in a row proves that it was used. The stretched
    // picture shows a 1, so that way of drawing does not apply it.
    for (int i = 0; i < 256; ++i) remap[i] = static_cast<uint8_t>(i);
    remap[1] = 9;

    auto* centred = new SYS_GUI_PICTURE();
    centred->Init(Box(2, 2, 8, 6), &image, remap, SYS_PICTURE_NO_BACKGROUND | SYS_PICTURE_CENTRED);
    Add(centred);
    EXPECT_EQ(Drawn(*centred, 12, 9), (std::vector<std::string>{"............", "............", "............",
                                                                "............", ".....92.....", ".....34.....",
                                                                "............", "............", "............"}));
    auto* stretched = new SYS_GUI_PICTURE();
    stretched->Init(Box(1, 1, 4, 4), &image, remap, SYS_PICTURE_STRETCHED);
    Add(stretched);
    EXPECT_EQ(Drawn(*stretched, 7, 6),
              (std::vector<std::string>{".......", ".1122..", ".1122..", ".3344..", ".3344..", "......."}));
    auto* top_left = new SYS_GUI_PICTURE();
    top_left->Init(Box(1, 1, 4, 3), &image, remap, 0);
    Add(top_left);
    EXPECT_EQ(Drawn(*top_left, 6, 5), (std::vector<std::string>{"92....", "34222.", ".2222.", ".2222.", "......"}));

    // Disabled or without an image: the background only.
    top_left->Enable(0);
    EXPECT_EQ(Drawn(*top_left, 6, 5), (std::vector<std::string>{"......", ".2222.", ".2222.", ".2222.", "......"}));
    top_left->Enable(1);
    top_left->SetImage(nullptr);
    EXPECT_EQ(Drawn(*top_left, 6, 5)[1], ".2222.");
    image.Free();
}

TEST_F(LibraryControls, BoxesZonesAndTheSurfaceEdge)
{
    auto* filled = new SYS_GUI_FILLED_BOX();
    filled->Init(Box(1, 1, 3, 2), 9);
    Add(filled);
    auto* frame = new SYS_GUI_FRAME_BOX();
    frame->Init(Box(5, 0, 4, 4), 10);
    Add(frame);
    GuardedSurface target(10, 5);
    filled->Draw(target.surface);
    frame->Draw(target.surface);
    EXPECT_EQ(target.Rows(), (std::vector<std::string>{".....aaaa.", ".999.a..a.", ".999.a..a.", ".....aaaa.",
                                                       ".........."}));

    auto* zone = new SYS_GUI_ZONE();
    zone->Init(Box(0, 0, 10, 5), 6, 57);
    Add(zone);
    EXPECT_EQ(zone->hotKey, 57);
    EXPECT_EQ(zone->flags, SYS_CTRL_DIRTY);
    GuardedSurface pattern(10, 5);
    // A zone paints nothing. The surface gets a pattern first and is compared whole, so that a
    // stray fill would show.
    pattern.Pattern();
    const std::vector<uint8_t> before = pattern.Crop(10, 5);
    zone->Draw(pattern.surface);
    EXPECT_EQ(pattern.Crop(10, 5), before);

    // Reaching past the surface: cut at its edges.
    filled->SetRect(Box(7, 3, 20, 20));
    auto* label = new SYS_GUI_LABEL();
    // The box is wide enough for all six letters, so no line break happens; the text starts at
    // column 6 and the surface edge cuts it after two glyphs. It is drawn second and covers the 9s
    // of the filled box.
    label->Init(Box(6, 2, 30, 30), "abcdef", 0, 1);
    Add(label);
    GuardedSurface small(10, 5);
    filled->Draw(small.surface);
    label->Draw(small.surface);
    EXPECT_TRUE(small.GuardsIntact());
    EXPECT_EQ(small.Rows()[4], "......4444");
}

}  // namespace
