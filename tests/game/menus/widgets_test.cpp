// The menu widgets on a small screen of their own: lists, logs, the edit box, the credits
// roller and the button's shading through the page's remap tables.
#include <cstring>
#include <string>
#include <vector>

#include "game/menus/credits_roller.h"
#include "game/menus/edit_box.h"
#include "game/menus/list_boxes.h"
#include "game/menus/menu_buttons.h"
#include "game/menus/text_label.h"
#include "game/menus/text_views.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_font.h"
#include "tests/game/menus/menu_fixture.h"

namespace {

// A screen that keeps the commands it is sent.
class RecordingScreen : public SYS_GUI_SCREEN {
public:
    // Stores the id and the code, drops the last argument and returns 1 without calling the base
    // class. Tests clear the list just before the step they want to observe.
    int HandleCommand(uint16_t id, uint32_t code, uint32_t) override
    {
        commands.push_back({id, code});
        return 1;
    }
    std::vector<std::pair<uint16_t, uint32_t>> commands;
};

// A font whose glyphs are 8 x 10 boxes for a..z, digits and '*', none for '#'.
void MakeFont(SYS_FONT& font, uint16_t height)
{
    // The font height is independent of the 10 rows in each glyph, which lets a test make a font
    // of height 0 that still has glyphs.
    font.InitEmpty(height, 0, 8);
    // 8 x 10 is 80 pixels, each of value 5, the value a drawing test looks for on its surface.
    std::vector<uint8_t> pixels(80, 5);
    SYS_BITMAP glyph;
    glyph.Create(8, 10, pixels.data());
    for (int c = 'a'; c <= 'z'; ++c) font.SetGlyph(uint8_t(c), glyph);
    for (int c = '0'; c <= '9'; ++c) font.SetGlyph(uint8_t(c), glyph);
    font.SetGlyph('*', glyph);
    glyph.Free();
}

class Widgets : public MenuFixture {
protected:
    // The base opens the display first; then text style 0 of this screen gets the test font, and
    // the widgets below are created with style 0.
    void SetUp() override
    {
        MenuFixture::SetUp();
        MakeFont(font_, 12);
        screen_.Create(0, 0, 800, 600);
        SYS_TEXT_STYLE style;
        style.font = &font_;
        style.plain = 1;
        screen_.SetTextStyle(0, style);
    }
    // Runs in the reverse order of SetUp: the screen is destroyed before the base shuts the
    // systems down.
    void TearDown() override
    {
        screen_.Destroy();
        MenuFixture::TearDown();
    }
    SYS_FONT font_;
    RecordingScreen screen_;
};

TEST(TextLines, LogsKeepTheirLastLines)
{
    TextLog log(SYS_RECT::FromSize(0, 0, 100, 100), 0, 16);
    for (int i = 0; i < 20; ++i) log.Append(("line " + std::to_string(i)).c_str());
    log.Append("");
    log.Append(nullptr);
    std::string text = log.Text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 15);
    EXPECT_EQ(text.substr(0, 7), "line 4|");
    EXPECT_EQ(text.substr(text.size() - 7), "line 19");

    TextView view(SYS_RECT::FromSize(0, 0, 100, 100), 0, 19, nullptr, 0);
    // Each text ends in a separator, so an empty line stays open at the end and counts towards the
    // 19. Of l0 to l24 plus that line, the 18 lines from l7 to l24 remain in front of it.
    for (int i = 0; i < 25; ++i) view.Append(("l" + std::to_string(i) + "|").c_str());
    text = view.Text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 18);
    EXPECT_EQ(text.substr(0, 3), "l7|");
    EXPECT_EQ(text.back(), '|');  // an empty last line
}

TEST_F(Widgets, TextViewStopsAtAnUnclosedTag)
{
    SYS_FONT* fonts[] = {&font_};
    auto* view = new TextView(SYS_RECT::FromSize(10, 10, 200, 100), 0, 10, fonts, 1);
    screen_.AddControl(view);
    view->Append("ab<COL 0>cd<COL 7>ef|");
    // The tag is never closed, so the scan for its end meets the end of the text; the drawing must
    // stop there.
    view->Append("gh<unclosed");
    SYS_SURFACE& dummy = *new SYS_SURFACE();
    std::vector<uint8_t> pixels(800 * 600, 0);
    dummy.width = 800;
    dummy.height = 600;
    // With a pitch of 800, the pixel at x, y is byte y * 800 + x of the buffer.
    dummy.pitch = 800;
    dummy.bits = pixels.data();
    view->Draw(dummy);
    EXPECT_EQ(pixels[size_t(13) * 800 + 12], 5);  // "a" drawn
    delete &dummy;
}

TEST_F(Widgets, StringListMovesAndReportsOnlyWhenTheSelectionMoves)
{
    auto* list = new StringListBox(SYS_RECT::FromSize(0, 0, 200, 64), 77, 0, nullptr);  // 4 rows of 16
    screen_.AddPanel(list);
    // Keys equal row numbers here, so a selected key can be compared directly with a row.
    for (uint16_t i = 0; i < 10; ++i) list->Add(i, ("item" + std::to_string(i)).c_str());
    list->Update();
    ASSERT_EQ(list->State().visible, 4);
    list->SetSelected(9);
    // Cleared so that the checks below see just the commands caused by the key events.
    screen_.commands.clear();
    // Row 9 is the last of ten, so Down has nowhere to go and no command may be sent.
    list->HandleEvent(ListState::kDownKey, SYS_GUI_EVENT_HOTKEY, 0);
    EXPECT_TRUE(screen_.commands.empty());
    EXPECT_EQ(list->State().selected, 9);

    list->SetSelected(5);
    list->HandleEvent(ListState::kPageDownKey, SYS_GUI_EVENT_HOTKEY, 0);  // top 0 -> 4: 5 still shows
    EXPECT_EQ(list->State().top, 4);
    EXPECT_EQ(list->State().selected, 5);
    EXPECT_TRUE(screen_.commands.empty());
    // The page now starts at row 8 and row 5 has scrolled out above it, so the selection is pulled
    // to the new top and one command reports it. The top may pass 6, the last position with four
    // full rows.
    list->HandleEvent(ListState::kPageDownKey, SYS_GUI_EVENT_HOTKEY, 0);  // top 8: the selection follows
    EXPECT_EQ(list->State().top, 8);
    EXPECT_EQ(list->State().selected, 8);
    ASSERT_EQ(screen_.commands.size(), 1u);
    EXPECT_EQ(screen_.commands[0].first, 77);
    EXPECT_EQ(list->SelectedKey(), 8);

    // Visible row 3 under top 8 would be item 11, but the last item is 9, so the click is ignored.
    list->HandleEvent(ListState::kFirstRow + 3, SYS_GUI_EVENT_CLICK, 0);  // a row past the last item
    EXPECT_EQ(list->State().selected, 8);
}

// With no visible rows the paging and arrow keys have nothing to move through, and the selection
// stays on the first item. A list without items reports kListNone instead of a key.
TEST_F(Widgets, StringListWithAFontOfNoHeightHasNoRows)
{
    SYS_FONT flat;
    MakeFont(flat, 0);
    screen_.TextStyle(0)->font = &flat;
    auto* list = new StringListBox(SYS_RECT::FromSize(0, 0, 200, 64), 77, 0, nullptr);
    screen_.AddPanel(list);
    list->Add(0, "a");
    list->Update();
    EXPECT_EQ(list->State().visible, 0);
    list->HandleEvent(ListState::kPageDownKey, SYS_GUI_EVENT_HOTKEY, 0);
    list->HandleEvent(ListState::kDownKey, SYS_GUI_EVENT_HOTKEY, 0);
    EXPECT_EQ(list->SelectedKey(), 0);
    StringListBox empty(SYS_RECT::FromSize(0, 0, 100, 40), 1, 0, nullptr);
    EXPECT_EQ(empty.SelectedKey(), kListNone);
}

TEST_F(Widgets, RecordListIgnoresUpAtTheTopAndRowsPastTheEnd)
{
    auto* list = new RecordListBox(SYS_RECT::FromSize(0, 0, 200, 64), 5, 0, nullptr, nullptr, nullptr);
    screen_.AddPanel(list);
    list->Add(10, -1, "first", -1, -1, 0);
    list->Add(11, 2, "second", -1, 3, 0);
    list->Update();
    list->HandleEvent(ListState::kUpArrow, SYS_GUI_EVENT_CLICK, 0);
    EXPECT_EQ(list->State().top, 0);
    list->HandleEvent(ListState::kFirstRow + 1, SYS_GUI_EVENT_CLICK, 0);
    EXPECT_EQ(list->SelectedKey(), 11);
    // With two records, visible row 3 is empty and the click leaves key 11 selected.
    list->HandleEvent(ListState::kFirstRow + 3, SYS_GUI_EVENT_CLICK, 0);
    EXPECT_EQ(list->SelectedKey(), 11);
    // The selection is remembered by name and not by key: after the refill, "SECOND" is found in
    // spite of its case, and its new key 20 replaces 11.
    ASSERT_TRUE(list->RememberSelection());
    list->Clear();
    EXPECT_EQ(list->SelectedKey(), kListNone);
    list->Add(20, -1, "SECOND", -1, -1, 0);
    list->Add(21, -1, "other", -1, -1, 0);
    list->RestoreSelection();
    EXPECT_EQ(list->SelectedKey(), 20);
}

class EditBoxTest : public Widgets {
protected:
    // Adds a box that sends command 90 on Enter. max_length includes the terminating zero, so a
    // maximum of 4 holds three characters.
    EditBox* Make(uint16_t max_length, int width, bool password = false)
    {
        auto* box = new EditBox(SYS_RECT::FromSize(0, 0, width, 20), 0, max_length, 90, nullptr, nullptr, password);
        screen_.AddPanel(box);
        return box;
    }
    // Sends the key events for a text. Each character is looked up by its key code, and the
    // position of that code in kCharKeyCodes gives the event's zone. Only a, b, c, 1 and the space
    // are mapped; another character would send zone 0, so extend the condition before typing more.
    static void Type(EditBox& box, const char* keys)
    {
        for (const char* k = keys; *k; ++k) {
            int zone = 0;
            for (int i = 0; i < EditBox::kCharKeys; ++i) {
                const uint8_t code = EditBox::kCharKeyCodes[i];
                // Letters a..z and digits on the English rows.
                if ((*k == 'a' && code == 30) || (*k == 'b' && code == 48) || (*k == 'c' && code == 46) ||
                    (*k == '1' && code == 2) || (*k == ' ' && code == 57))
                    zone = EditBox::kFirstCharZone + i;
            }
            box.HandleEvent(uint16_t(zone), SYS_GUI_EVENT_HOTKEY, 0);
        }
    }
};

TEST_F(EditBoxTest, TypingStopsAtTheMaximumAndTheWidth)
{
    // The codes used by Type belong to the English layout, so the language is fixed here; the base
    // TearDown restores the options.
    g_setupOptions.language = 1;
    EditBox& full = *Make(4, 400);
    Type(full, "abcab");
    EXPECT_STREQ(full.Text(), "abc");

    // Two glyphs of 8 take 16 of the 20 pixels, and a third would need 24.
    EditBox& narrow = *Make(20, 20);  // room for two glyphs
    Type(narrow, "abc");
    EXPECT_STREQ(narrow.Text(), "ab");
    narrow.HandleEvent(EditBox::kHome, SYS_GUI_EVENT_HOTKEY, 0);
    Type(narrow, "c");
    EXPECT_STREQ(narrow.Text(), "ab");
    EXPECT_EQ(narrow.Caret(), 1);  // only the caret moved

    EditBox& box = *Make(20, 400);
    box.Insert('#');  // no glyph
    EXPECT_STREQ(box.Text(), "");
    // The test font has no glyph for the space either, yet the box accepts it, unlike '#'.
    Type(box, "a b");
    EXPECT_STREQ(box.Text(), "a b");
    box.HandleEvent(EditBox::kBackspace, SYS_GUI_EVENT_HOTKEY, 0);
    EXPECT_STREQ(box.Text(), "a ");
}

TEST_F(EditBoxTest, UpRecallsTheLastSentTextOnce)
{
    EditBox& box = *Make(40, 400);
    box.SetText("abc");
    box.Remember();
    // A null text empties the box, so Up has room to bring back the remembered line.
    box.SetText(nullptr);
    box.HandleEvent(EditBox::kUp, SYS_GUI_EVENT_HOTKEY, 0);
    EXPECT_STREQ(box.Text(), "abc");
    EXPECT_EQ(box.Caret(), 0);
    // With text in the box, this second Up must not overwrite it.
    box.SetText("x");
    box.HandleEvent(EditBox::kUp, SYS_GUI_EVENT_HOTKEY, 0);
    EXPECT_STREQ(box.Text(), "x");
    screen_.commands.clear();
    box.HandleEvent(EditBox::kEnter, SYS_GUI_EVENT_HOTKEY, 0);
    ASSERT_EQ(screen_.commands.size(), 1u);
    EXPECT_EQ(screen_.commands[0].first, 90);
}

TEST_F(EditBoxTest, PasswordsShowStarsAndAreNeverRemembered)
{
    EditBox& box = *Make(10, 400, true);
    box.SetText("secret");
    EXPECT_STREQ(box.Label()->Text(), "******");
    // Remember has no effect on a password box, so Up cannot bring a password back.
    box.Remember();
    EXPECT_TRUE(box.Remembered().empty());
    // A longer text grows the maximum, never past 65535.
    box.SetText(std::string(70000, 'a').c_str());
    EXPECT_EQ(box.MaxLength(), 65535);
    EXPECT_EQ(std::strlen(box.Text()), 65534u);
}

TEST_F(Widgets, EmptyCreditsEndOnTheirFirstDraw)
{
    auto* roller = new CreditsRoller(SYS_RECT::FromSize(0, 0, 100, 100), 0, "");
    screen_.AddControl(roller);
    // Step still returns 1 here, because an empty text is found to have ended in Draw and not in
    // Step. After that draw it returns 0.
    EXPECT_EQ(roller->Step(), 1);
    std::vector<uint8_t> pixels(800 * 600, 0);
    SYS_SURFACE surface;
    surface.width = 800;
    surface.height = 600;
    surface.pitch = 800;
    surface.bits = pixels.data();
    roller->Draw(surface);
    EXPECT_TRUE(roller->Ended());
    EXPECT_EQ(roller->Step(), 0);
}

TEST_F(Widgets, ButtonShadesItsBevelAndPressThroughThePageTables)
{
    FrontEnd& fe = Open();  // the tables the widgets reach
    // Each table is filled with one constant, so a pixel's value names the table that shaded it,
    // whatever was underneath.
    for (int v = 0; v < 256; ++v) {
        fe.remapTables.rows[kRemapDark][v] = 201;
        fe.remapTables.rows[kRemapBright][v] = 202;
        fe.remapTables.rows[kRemapHighlight][v] = 203;
    }
    auto* button = new MenuButton(SYS_RECT::FromSize(10, 10, 40, 20), 1, "", 0, 0);
    screen_.AddControl(button);
    std::vector<uint8_t> pixels(800 * 600, 0);
    SYS_SURFACE surface;
    surface.width = 800;
    surface.height = 600;
    surface.pitch = 800;
    surface.bits = pixels.data();
    // Coordinates are relative to the button at 10, 10: at(39, 5) reads the surface at 49, 15, the
    // last column of a button 40 wide.
    auto at = [&](int x, int y) { return pixels[size_t(10 + y) * 800 + 10 + x]; };
    button->Draw(surface);
    EXPECT_EQ(at(5, 0), 202);    // top bevel
    EXPECT_EQ(at(0, 5), 202);    // left bevel
    EXPECT_EQ(at(5, 19), 201);   // bottom bevel
    EXPECT_EQ(at(39, 5), 201);   // right bevel
    EXPECT_EQ(at(20, 10), 0);    // the face: no texture in this style, not lit

    button->flags |= SYS_CTRL_HOVER;
    button->Draw(surface);
    EXPECT_EQ(at(20, 10), 203);

    // The hover flag is still set, which is why the face is highlighted again while the button is
    // down.
    button->flags |= SYS_CTRL_LEFT_DOWN;
    // Wiped so that the bevel of the earlier draws cannot be taken for part of the pressed look.
    std::fill(pixels.begin(), pixels.end(), 0);
    button->Draw(surface);
    EXPECT_EQ(at(5, 1), 201);   // the pressed top band
    EXPECT_EQ(at(1, 10), 201);  // and left band
    EXPECT_EQ(at(10, 3), 202);  // the bevel moved in by 3
    EXPECT_EQ(at(39, 5), 0);    // no dark bevel when pressed
    EXPECT_EQ(at(20, 10), 203);

    // Drops hover and press together, so the dark face below can only come from the disabled
    // state.
    button->flags = 0;
    button->Enable(0);
    button->Draw(surface);
    EXPECT_EQ(at(20, 10), 201);  // disabled: all of it dark
}

TEST_F(Widgets, WithoutAFrontEndWidgetsShadeWithIdentity)
{
    // No test step here calls Open, so there are no page tables to shade with. The surface is
    // filled with 7, and a pixel to the right of the two glyphs must still be 7 after the label
    // and its caret are drawn.
    ASSERT_EQ(g_frontEnd, nullptr);
    auto* label = new TextLabel(SYS_RECT::FromSize(0, 0, 40, 20), "ab", 0, 1, 0);
    screen_.AddControl(label);
    std::vector<uint8_t> pixels(800 * 600, 7);
    SYS_SURFACE surface;
    surface.width = 800;
    surface.height = 600;
    surface.pitch = 800;
    surface.bits = pixels.data();
    label->SetCaret(1);
    label->Draw(surface);
    EXPECT_EQ(pixels[size_t(19) * 800 + 30], 7);
}

}  // namespace
