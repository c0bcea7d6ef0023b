// The FrontEnd: first pages, the command table, the resolution button, screenshots and the
// main page as drawn.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "game/menus/menu_buttons.h"
#include "game/resources/sprite_list.h"
#include "sys/sys_bitmap.h"
#include "game/shell/setup_options.h"
#include "sys/sys_palette.h"
#include "tests/game/menus/menu_fixture.h"
#include "world/session/game_session.h"

namespace {

using FrontEndTest = MenuFixture;

// Open takes the last result and picks the first page from it: 6 gives the main page 0, 1 the
// defeat page 10 and 2 the victory page 9. The front end must be reachable through both global
// pointers while it lives.
TEST_F(FrontEndTest, FirstPageFollowsTheLastResult)
{
    for (auto [last, page] : {std::pair{6, 0}, {1, 10}, {2, 9}}) {
        FrontEnd& fe = Open(last);
        EXPECT_EQ(fe.currentPage, page) << last;
        EXPECT_EQ(g_frontEnd, &fe);
        EXPECT_EQ(g_app.frontEnd, &fe);
        EXPECT_EQ(g_appState, kAppInMenus);
        // Destroyed by hand so that both pointers can be seen cleared before the next round opens
        // another front end.
        front_end_.reset();
        EXPECT_EQ(g_frontEnd, nullptr);
        EXPECT_EQ(g_app.frontEnd, nullptr);
    }
}

// One row holds the state before a command, then what HandleCommand must return and leave behind.
// Rows that expect mode 3 and argument 7 say that the command left the result alone.
struct CommandCase {
    uint16_t id;
    uint32_t code;
    int page;              // shown when the command arrives
    uint32_t lastMission;  // of the last game
    bool saveInSlot3;
    int handled;
    uint8_t mode;  // 255: left as it was (3)
    uint32_t argument;
    int requested;
    int stay;
};

class FrontEndCommands : public MenuFixture, public ::testing::WithParamInterface<CommandCase> {};

// The save file and the last mission are put in place before the command arrives, because the slot
// commands and the next-mission commands depend on them. No frame runs afterwards, so only the
// request is checked, not the page it would build.
TEST_P(FrontEndCommands, LeaveTheResultAndPageTheTableSays)
{
    const CommandCase& c = GetParam();
    if (c.saveInSlot3) WriteFileBytes(dir_.path() / "data" / "save" / "game003.sav", "saved");
    g_app.lastGame.mission = c.lastMission;
    FrontEnd& fe = Open();
    // Both fields get the row's page, so a command that requests nothing leaves requestedPage
    // equal to it.
    fe.currentPage = fe.requestedPage = c.page;
    // A value other than 0 tells an untouched argument from one that a command set to 0.
    fe.resultArgument = 7;  // what a briefing left
    EXPECT_EQ(fe.HandleCommand(c.id, c.code, 0), c.handled);
    EXPECT_EQ(fe.resultMode, c.mode);
    EXPECT_EQ(fe.resultArgument, c.argument);
    EXPECT_EQ(fe.requestedPage, c.requested);
    EXPECT_EQ(fe.stay, c.stay);
}

// Click and hot key both trigger commands in the table; the right-button row for command 0 must
// return 0 and change nothing.
constexpr uint32_t kClick = 1, kHotKey = 9, kRight = 3;
// Load commands 16 to 25 stand for slots 0 to 9: with a save in slot 3, command 19 ends the menus
// with mode 1 and argument 3, while 16 and 25 stay on page 4. Command 64 goes on from the last
// mission: 5 gives argument 6 and the briefing page 11, but 20 and 114 lead to page 8 and 52 to
// page 0. Command 66 after mission 7 returns to the briefing, while after 0, 52 or 99 it leaves
// the menus at once.
INSTANTIATE_TEST_SUITE_P(
    Table, FrontEndCommands,
    ::testing::Values(CommandCase{0, kClick, 0, 0, false, 1, 0, 109, 0, 0},
                      CommandCase{0, kRight, 0, 0, false, 0, 3, 7, 0, 1},
                      CommandCase{1, kClick, 0, 0, false, 1, 0, 101, 11, 1},
                      CommandCase{2, kHotKey, 0, 0, false, 1, 0, 0, 0, 0},
                      CommandCase{3, kClick, 0, 0, false, 1, 3, 7, 3, 1},
                      CommandCase{7, kClick, 0, 0, false, 1, 0, 99, 0, 0},
                      CommandCase{8, kClick, 0, 0, false, 1, 3, 7, 4, 1},
                      CommandCase{9, kClick, 0, 0, false, 1, 3, 7, 15, 1},
                      CommandCase{11, kClick, 0, 0, false, 1, 3, 7, 8, 1},
                      CommandCase{13, kClick, 0, 0, false, 1, 0, 1, 0, 0},
                      CommandCase{14, kClick, 0, 0, false, 1, 3, 7, 0, 0},
                      CommandCase{15, kClick, 13, 0, false, 1, 3, 7, 14, 1},
                      CommandCase{15, kClick, 4, 0, false, 1, 3, 7, 0, 1},
                      CommandCase{16, kClick, 4, 0, true, 1, 3, 7, 4, 1},
                      CommandCase{19, kClick, 4, 0, false, 1, 3, 7, 4, 1},
                      CommandCase{19, kClick, 4, 0, true, 1, 1, 3, 4, 0},
                      CommandCase{25, kClick, 4, 0, true, 1, 3, 7, 4, 1},
                      CommandCase{26, kHotKey, 4, 0, false, 1, 3, 7, 0, 1},
                      CommandCase{27, kClick, 0, 0, false, 1, 0, 0, 0, 0},
                      CommandCase{28, kClick, 0, 0, false, 1, 0, 1, 11, 1},
                      CommandCase{47, kClick, 0, 0, false, 1, 0, 20, 11, 1},
                      CommandCase{49, kClick, 2, 0, false, 1, 0, 101, 11, 1},
                      CommandCase{62, kClick, 2, 0, false, 1, 0, 114, 11, 1},
                      CommandCase{64, kClick, 9, 5, false, 1, 0, 6, 11, 1},
                      CommandCase{64, kClick, 9, 20, false, 1, 3, 7, 8, 1},
                      CommandCase{64, kClick, 9, 52, false, 1, 3, 7, 0, 1},
                      CommandCase{64, kClick, 9, 114, false, 1, 3, 7, 8, 1},
                      CommandCase{64, kClick, 9, 113, false, 1, 0, 114, 11, 1},
                      CommandCase{65, kClick, 11, 0, false, 1, 0, 7, 11, 0},
                      CommandCase{66, kClick, 10, 0, false, 1, 0, 0, 10, 0},
                      CommandCase{66, kClick, 10, 7, false, 1, 0, 7, 11, 1},
                      CommandCase{66, kClick, 10, 52, false, 1, 0, 52, 10, 0},
                      CommandCase{66, kClick, 10, 99, false, 1, 0, 99, 10, 0},
                      CommandCase{67, kClick, 9, 0, false, 1, 3, 7, 0, 1},
                      CommandCase{69, kClick, 15, 0, false, 1, 3, 7, 23, 1},
                      CommandCase{70, kClick, 15, 0, false, 1, 3, 7, 16, 1},
                      CommandCase{89, kClick, 0, 0, false, 1, 3, 7, 0, 1},
                      CommandCase{101, kHotKey, 23, 0, false, 1, 3, 7, 0, 1},
                      CommandCase{200, kClick, 0, 0, false, 0, 3, 7, 0, 1}));

// Command 14 has to come first: once command 12 has written setup.cfg, its absence could no longer
// be checked.
TEST_F(FrontEndTest, QuitWritesTheSettingsAndTheOtherQuitDoesNot)
{
    FrontEnd& fe = Open();
    fe.HandleCommand(14, kClick, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "setup.cfg"));
    fe.HandleCommand(12, kClick, 0);
    ASSERT_TRUE(std::filesystem::exists(dir_.path() / "setup.cfg"));
    // The expected bytes come from the same writer and the current options, so the test follows
    // changes to the file format.
    WriteSetupCfgTo((dir_.path() / "expected.cfg").c_str(), g_setupOptions);
    EXPECT_EQ(ReadFileBytes(dir_.path() / "setup.cfg"), ReadFileBytes(dir_.path() / "expected.cfg"));
}

TEST_F(FrontEndTest, RequestingTheShownPageAgainDoesNotRebuildIt)
{
    FrontEnd& fe = Open();
    // The button's address serves as the mark of the built page: it must stay the same while page
    // 0 is only requested again.
    MenuButton* button = fe.resolutionButton;
    ASSERT_NE(button, nullptr);
    fe.HandleCommand(26, kClick, 0);
    fe.Frame();
    EXPECT_EQ(fe.resolutionButton, button);
    fe.HandleCommand(8, kClick, 0);
    EXPECT_EQ(fe.currentPage, 0);  // a command only asks; the next Update builds
    fe.Frame();
    EXPECT_EQ(fe.currentPage, 4);
    // Page 4 has no resolution button, so the pointer must be null and not still point at the
    // control of the page before.
    EXPECT_EQ(fe.resolutionButton, nullptr);
}

// Starting from 1, shown as 1024 x 768, four steps pass through the other three modes and come
// back to 1. The label has to change with each step, without a rebuild of the page.
TEST_F(FrontEndTest, ResolutionCyclesBackToItsStartRelabelledAtEachStep)
{
    g_setupOptions.resolution = 1;
    FrontEnd& fe = Open();
    const char* const labels[] = {"1280 x 960 Pixel", "1280 x 1024 Pixel", "800 x 600 Pixel", "1024 x 768 Pixel"};
    EXPECT_STREQ(fe.resolutionButton->Text(), "1024 x 768 Pixel");
    for (const char* label : labels) {
        fe.HandleCommand(68, kClick, 0);
        EXPECT_STREQ(fe.resolutionButton->Text(), label);
    }
    EXPECT_EQ(g_setupOptions.resolution, 1);
    // A display that offers only 800 x 600.
    auto device = std::make_unique<platform::HeadlessDisplay>();
    device->SetModes({{800, 600, 8}});
    // The display object stays the same and only its device is exchanged, so the front end meets
    // the new mode list at its next command.
    g_app.display->Destroy();
    ASSERT_TRUE(g_app.display->Create(SYS_RECT::FromSize(0, 0, 800, 600), std::move(device), SYS_DISPLAY::kFullScreen));
    fe.HandleCommand(68, kClick, 0);
    // With just one mode on offer the button shows menu text 21 in place of a size.
    EXPECT_STREQ(fe.resolutionButton->Text(), g_app.menuTexts->Get(21));
}

// A minute is 600 ticks and an hour 36000. The second case is 35999 ticks, one short of an hour,
// and still shows 00:59 because the rest is cut off, not rounded. Hours may grow past two digits.
TEST_F(FrontEndTest, PlayingTimeShowsWholeHoursAndMinutes)
{
    EXPECT_EQ(FrontEnd::PlayingTime(0), "00:00");
    EXPECT_EQ(FrontEnd::PlayingTime(59 * 600 + 599), "00:59");
    EXPECT_EQ(FrontEnd::PlayingTime(2 * 36000 + 5 * 600), "02:05");
    EXPECT_EQ(FrontEnd::PlayingTime(100 * 36000), "100:00");
}

// The file holds ten records of 120 bytes, 1200 in all. A slot without a name gets a default text,
// which for slot 9 is the autosave's and for the others the empty slot's.
TEST_F(FrontEndTest, SlotNamesFromMissingEmptyShortAndUnterminatedFiles)
{
    const std::filesystem::path file = dir_.path() / "data" / "save" / "saves.dat";
    const std::string empty_slot = g_app.menuTexts->Get(15);
    const std::string autosave = g_app.menuTexts->Get(110);
    std::filesystem::remove(file);
    std::vector<std::string> names = FrontEnd::SlotNames(g_app.menuTexts);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names[0], empty_slot);
    EXPECT_EQ(names[9], autosave);

    WriteFileBytes(file, "");
    EXPECT_EQ(FrontEnd::SlotNames(g_app.menuTexts)[9], autosave);

    std::string bytes(240, '\0');
    bytes.replace(0, 5, "first");
    bytes.replace(120, 6, "second");
    // Only 80 of slot 1's 120 bytes remain, yet its name is complete and must be read; slots 2 to
    // 9 lie wholly past the end and fall back to their defaults.
    WriteFileBytes(file, bytes.substr(0, 200));  // slot 1 cut short
    names = FrontEnd::SlotNames(g_app.menuTexts);
    EXPECT_EQ(names[0], "first");
    EXPECT_EQ(names[1], "second");
    EXPECT_EQ(names[2], empty_slot);
    EXPECT_EQ(names[9], autosave);

    WriteFileBytes(file, std::string(1200, 'x'));  // no terminators anywhere
    names = FrontEnd::SlotNames(g_app.menuTexts);
    // The last byte of a record is kept for the terminator, so at most 119 characters count and a
    // name never runs on into the next record.
    for (const std::string& n : names) EXPECT_EQ(n, std::string(119, 'x'));
}

TEST_F(FrontEndTest, LoadPageShowsTheNamesAndLoadsOnlyASavedSlot)
{
    std::string bytes(1200, '\0');
    // Each six-letter name starts at its slot's offset, slot 3 at byte 360, and the zeros after it
    // end the name.
    for (int i = 0; i < 10; ++i) bytes.replace(size_t(i) * 120, 6, "game " + std::to_string(i));
    WriteFileBytes(dir_.path() / "data" / "save" / "saves.dat", bytes);
    WriteFileBytes(dir_.path() / "data" / "save" / "game003.sav", "x");
    FrontEnd& fe = Open();
    fe.HandleCommand(8, kClick, 0);
    fe.Frame();
    std::vector<std::string> shown;
    // The page holds other controls too, so the buttons are picked by type and by the ids 16 to
    // 25, in slot order.
    for (SYS_GUI_CONTROL* c : fe.root->Controls())
        if (auto* b = dynamic_cast<MenuButton*>(c); b && b->id >= 16 && b->id <= 25) shown.push_back(b->Text());
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown[3], "game 3");
    // Slot 1 has a name in saves.dat but no save file, and the file decides: the menus stay open.
    fe.HandleCommand(17, kClick, 0);
    EXPECT_EQ(fe.stay, 1);
    fe.HandleCommand(19, kClick, 0);
    EXPECT_EQ(fe.stay, 0);
    EXPECT_EQ(fe.resultMode, kMenuLoadGame);
    EXPECT_EQ(fe.resultArgument, 3u);
}

// A 256-colour PCX as its pixel rows.
std::vector<uint8_t> DecodePcx(const std::string& bytes, int& width, int& height)
{
    // PCX stores 16-bit values low byte first. The cast to uint8_t keeps bytes from 0x80 up from
    // turning negative before they are joined.
    auto u16 = [&](size_t at) { return int(uint8_t(bytes[at])) | int(uint8_t(bytes[at + 1])) << 8; };
    // The header gives the first and last column, both inclusive: 0 and 799 make a width of 800.
    width = u16(8) - u16(4) + 1;
    height = u16(10) - u16(6) + 1;
    // A stored line may be padded beyond the picture's width, so decoding goes by this length and
    // the surplus is dropped below.
    const int line = u16(66);
    std::vector<uint8_t> pixels;
    size_t at = 128;
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> row;
        while (int(row.size()) < line && at < bytes.size()) {
            uint8_t b = uint8_t(bytes[at++]);
            int run = 1;
            // Two set top bits mark a run: the low six bits are its length and the next byte is
            // the colour, so C5 07 gives five pixels of 7. Other bytes are single pixels.
            if ((b & 0xC0) == 0xC0) {
                run = b & 0x3F;
                b = uint8_t(bytes[at++]);
            }
            row.insert(row.end(), size_t(run), b);
        }
        pixels.insert(pixels.end(), row.begin(), row.begin() + width);
    }
    return pixels;
}

TEST_F(FrontEndTest, F12WritesTheDrawnFrameAsTheNextScreenshot)
{
    FrontEnd& fe = Open();
    fe.Frame();
    input_->PressKey(FrontEnd::kKeyF12);
    // The loop stops as soon as the file exists, before another frame can replace the one it is
    // compared with. Three tries at most keep a missing screenshot from hanging the test.
    for (int i = 0; i < 3 && !std::filesystem::exists(dir_.path() / "shot000.pcx"); ++i) fe.Frame();
    ASSERT_TRUE(std::filesystem::exists(dir_.path() / "shot000.pcx"));
    int w = 0, h = 0;
    const std::vector<uint8_t> shot = DecodePcx(ReadFileBytes(dir_.path() / "shot000.pcx"), w, h);
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            ASSERT_EQ(shot[size_t(y) * 800 + x], Pixel(x, y)) << x << ", " << y;
    // With shot000.pcx already there, the second press must take the next number instead of
    // overwriting it.
    input_->PressKey(FrontEnd::kKeyF12);
    for (int i = 0; i < 3 && !std::filesystem::exists(dir_.path() / "shot001.pcx"); ++i) fe.Frame();
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "shot001.pcx"));
}

TEST_F(FrontEndTest, MainPageButtonsStandAtTheirRectanglesInTheFrame)
{
    FrontEnd& fe = Open();
    fe.Frame();
    fe.Frame();
    struct Expect {
        uint16_t id;
        int32_t y;
    };
    // Ids and top edges, from the top down: the buttons stand 33 pixels apart, except the last,
    // which is 36 below its neighbour.
    const Expect buttons[] = {{2, 245}, {0, 278}, {8, 311}, {28, 344}, {1, 377}, {3, 410}, {9, 443}, {11, 476}, {12, 512}};
    const uint8_t* bright = fe.remapTables.rows[kRemapBright];
    for (const Expect& e : buttons) {
        MenuButton* found = nullptr;
        for (SYS_GUI_CONTROL* c : fe.root->Controls())
            if (auto* b = dynamic_cast<MenuButton*>(c); b && b->id == e.id) found = b;
        ASSERT_NE(found, nullptr) << e.id;
        EXPECT_EQ(found->rect.left, 56);
        EXPECT_EQ(found->rect.top, e.y);
        EXPECT_EQ(found->rect.Width(), 380);
        EXPECT_EQ(found->rect.Height(), 28);
        // The top bevel row is the texture brightened; the row above it is the background.
        const SYS_BITMAP* texture = fe.sprites->Get(2);
        ASSERT_NE(texture, nullptr);
        // A column 100 pixels inside the button, clear of its left edge; the same 100 is added to
        // the button's own texture offset to find the matching texel.
        const int x = 56 + 100;
        EXPECT_EQ(Pixel(x, e.y), bright[texture->Pixel(100 + found->textureX, found->textureY)]) << e.id;
    }
    EXPECT_EQ(fe.HandleCommand(12, kHotKey, 0), 1);
}

TEST_F(FrontEndTest, CreditsRollAndReturnToTheMainPageByThemselves)
{
    FrontEnd& fe = Open();
    fe.HandleCommand(11, kClick, 0);
    fe.Frame();
    ASSERT_EQ(fe.currentPage, 8);
    int frames = 0;
    // The clock is moved by hand, 31 per frame, so the roll needs no real waiting. The cap on
    // frames turns credits that never end into a failure instead of a hang.
    while (fe.currentPage == 8 && frames < 20000) {
        clock_.Advance(31);
        fe.Frame();
        ++frames;
    }
    EXPECT_EQ(fe.currentPage, 0);
    // Without a lower limit, a page that closed at once would pass as well.
    EXPECT_GT(frames, 600);  // the text took its time
}

}  // namespace
