// What the play screen paints: its styles and colour records from the palette, the full and
// the corner redraw of the background, and the overlay above the world.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game/play/message_panel_link.h"
#include "game/play/play_screen.h"
#include "game/resources/display_tables.h"
#include "game/shell/screen_mode.h"
#include "sys/sys_font.h"
#include "sys/sys_palette.h"
#include "tests/game/play/play_fixture.h"
#include "world/session/game_session.h"

namespace {

// A message panel with no content, just enough for the screen to open and close one. The
// recipients stay zero and live as long as the panel.
class SilentPanel : public MessagePanelLink {
public:
    void Build(uint16_t) override {}
    const char* EntryText() const override { return nullptr; }
    const uint32_t* Recipients() const override { return recipients; }
    void RefreshPlayers() override {}
    uint32_t recipients[6] = {};
};

constexpr int kResolution = 1;  // 1024 x 768
// Differs from every picture colour set up below (1, 40 to 44 and 150 to 165), so a pixel that
// still has it was not covered by any of those pictures.
constexpr uint8_t kUntouched = 0xEE;
// Picture colours: left column, filler, panel, panel frame, speed frame 0.
constexpr uint8_t kColumn = 40, kFiller = 41, kPanel = 42, kFrame = 43, kSpeed = 150;

// Draws a 1024 x 768 play screen into a memory frame. Each picture is one flat colour, so a single
// pixel tells which picture was painted there.
class PlayScreenDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Distinct colours, so that each (r, g, b) of the table finds its own index.
        uint32_t seed = 2463534242u;
        // A xorshift generator with a fixed seed fills the palette, so the colours are the same on
        // every run. The seed must not be 0, since the shifts would then yield 0 for ever.
        for (auto& c : tables.Palette().colours) {
            for (uint8_t& v : c) {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                v = uint8_t(seed);
            }
        }
        // Set before the screen is initialised, because its styles and colour records take their
        // indices from this palette.
        g_displayTables = &tables;
        const PlayScreen::ModeSprites& m = PlayScreen::kModeSprites[kResolution];
        gui.SetSprite(401, 256, 256, 1);
        gui.SetSprite(m.leftColumn, mode.mapViewX, mode.height, kColumn);
        // The filler is 168 rows high; painted from row 200 it ends at row 367, which the full
        // redraw test probes.
        gui.SetSprite(m.filler, mode.mapViewX, 168, kFiller);
        gui.SetSprite(m.panel, mode.tilesWide * 40, 170, kPanel);
        gui.SetSprite(m.frame, mode.tilesWide * 40, 17, kFrame);
        gui.SetSprite(m.controlPanel, mode.mapViewX, 448, 44);
        // Each of the 16 speed frames has its own colour, 150 to 165, so the pixel also tells
        // which frame was chosen.
        for (uint32_t k = 0; k < 16; ++k) gui.SetSprite(PlayScreen::kSpeedFrames + k, 8, 8, uint8_t(kSpeed + k));
        for (SYS_FONT& f : fonts) f.InitEmpty(1, 1, 1);
        PlayScreenLinks links;
        links.resolution = kResolution;
        // The six fonts are all empty and are told apart by address only.
        for (int i = 0; i < 6; ++i) links.fonts[i] = &fonts[i];
        links.makeMessagePanel = [] { return new SilentPanel(); };
        screen.SetLinks(links);
        screen.Init(SYS_RECT::FromSize(0, 0, mode.width, mode.height));
    }
    // The session is global and the overlay test changes its tick and speed, so both go back to
    // their starting values for the next test.
    void TearDown() override
    {
        g_displayTables = nullptr;
        g_session->image.header.ticksPerStep = 1;
        g_session->image.header.tick = 0;
    }

    uint8_t At(int x, int y) const { return frame.pixels[size_t(x) + size_t(y) * mode.width]; }
    // Fills with kUntouched and not with 0, so that painting colour 0 would show as well.
    void Clear() { std::fill(frame.pixels.begin(), frame.pixels.end(), kUntouched); }

    const ScreenMode& mode = ScreenModeOf(kResolution);
    DisplayTables tables;
    playtest::Gui gui{1024, 768};
    std::array<SYS_FONT, 6> fonts;
    // Declared after the fonts, the GUI and the tables, so it is destroyed before them; its styles
    // point to those fonts.
    PlayScreen screen;
    playtest::Frame frame{1024, 768};
};

TEST_F(PlayScreenDrawing, StylesAndRecordsComeFromThePaletteAsTabled)
{
    struct Rgb {
        int r, g, b;
    };
    struct Row {
        int font;
        uint32_t plain;
        Rgb dark, text, highlight;
        uint32_t extra;
    };
    const Rgb base = {25, 25, 25};
    // Row i belongs to style i. Only the columns that differ between styles are listed; the
    // colours common to all eight are written out in the comparison below.
    const Row rows[8] = {
        {0, 0, base, {180, 180, 180}, {170, 0, 0}, 401},
        {1, 0, {40, 40, 40}, {240, 180, 130}, {250, 60, 60}, 401},
        {2, 0, base, {180, 180, 180}, {170, 0, 0}, 401},
        {0, 0, base, {220, 220, 200}, {180, 50, 0}, 401},
        {3, 1, base, {180, 180, 180}, {170, 0, 0}, 401},
        {2, 1, base, {50, 25, 0}, {60, 45, 10}, PlayScreen::kModeSprites[kResolution].panel},
        {4, 1, base, {180, 180, 180}, {170, 0, 0}, 401},
        {5, 1, base, {180, 180, 180}, {170, 0, 0}, 401},
    };
    const SYS_PALETTE& p = tables.Palette();
    // Expected colours go through the same nearest-colour search on the same palette, so the test
    // fixes the RGB values and not particular indices.
    auto nearest = [&](Rgb c) { return uint16_t(p.Nearest(c.r, c.g, c.b)); };
    for (uint32_t i = 0; i < 8; ++i) {
        const SYS_TEXT_STYLE& s = *screen.TextStyle(i);
        const Row& r = rows[i];
        EXPECT_EQ(s.font, &fonts[size_t(r.font)]) << "style " << i;
        EXPECT_EQ(s.plain, r.plain) << "style " << i;
        // One vector per style puts all eight colours into a single failure message.
        EXPECT_EQ((std::vector<uint16_t>{s.light, s.face, s.dark, s.disabledDark, s.text, s.highlight, s.hoverText,
                                         s.spare}),
                  (std::vector<uint16_t>{nearest({190, 190, 190}), nearest({100, 100, 100}), nearest(r.dark),
                                         nearest({20, 20, 20}), nearest(r.text), nearest(r.highlight),
                                         nearest({250, 250, 150}), nearest({180, 180, 180})}))
            << "style " << i;
        EXPECT_EQ(s.extra, ::Gui::Sprite(r.extra)) << "style " << i;
    }
    // Record 0 is a plain fill without a picture; the others carry the side panel's or the message
    // panel's picture.
    EXPECT_EQ(screen.ColourRecord(0)->Fill(), nearest({100, 100, 100}));
    for (uint32_t i = 1; i <= 4; ++i) EXPECT_EQ(screen.RecordImage(i), ::Gui::Sprite(PlayScreen::kModeSprites[kResolution].controlPanel));
    EXPECT_EQ(screen.RecordImage(5), ::Gui::Sprite(PlayScreen::kModeSprites[kResolution].panel));
    EXPECT_EQ(screen.RecordImage(0), nullptr);
}

TEST_F(PlayScreenDrawing, TheFullRedrawPaintsColumnFillerAndStripsButNotTheMapView)
{
    Clear();
    // No redraw is requested here: a newly initialised screen already has a full one pending, and
    // drawing it clears the flag.
    screen.Draw(frame.surface);
    EXPECT_EQ(screen.fullRedraw, 0u);
    // The probes sit on both sides of each border: the filler covers rows 200 to 367 of the left
    // column, and the strips cover the first and last 4 rows of the map view's width. The map view
    // between them must stay untouched.
    const int w = mode.width, h = mode.height, left = mode.mapViewX;
    struct Probe {
        int x, y;
        uint8_t colour;
    } probes[] = {
        {0, 0, kColumn},        {left - 1, h - 1, kColumn}, {5, 199, kColumn},     {5, 200, kFiller},
        {left - 1, 367, kFiller}, {5, 368, kColumn},       {left, 0, 3},          {w - 1, 3, 3},
        {left, h - 4, 3},       {w - 1, h - 1, 3},        {left, 4, kUntouched}, {w / 2, h / 2, kUntouched},
    };
    for (const Probe& p : probes) EXPECT_EQ(At(p.x, p.y), p.colour) << p.x << "," << p.y;

    // Nothing is painted again until asked.
    Clear();
    screen.Draw(frame.surface);
    EXPECT_EQ(At(0, 0), kUntouched);
    EXPECT_EQ(At(left, 0), kUntouched);
}

TEST_F(PlayScreenDrawing, TheCornerRedrawPaintsOnlyTheTopLeft210By200)
{
    // Uses up the pending full redraw, so that the next draw has only the corner to paint.
    screen.Draw(frame.surface);
    Clear();
    screen.cornerRedraw = 1;
    screen.Draw(frame.surface);
    EXPECT_EQ(screen.cornerRedraw, 0u);
    EXPECT_EQ(At(0, 0), kColumn);
    EXPECT_EQ(At(209, 199), kColumn);
    EXPECT_EQ(At(210, 0), kUntouched);
    EXPECT_EQ(At(0, 200), kUntouched);
    EXPECT_EQ(At(mode.mapViewX, 0), kUntouched) << "no strip";
    // Counting all painted pixels, 42000 in all, catches paint at places the probes above do not
    // look at.
    int painted = 0;
    for (uint8_t p : frame.pixels) painted += p != kUntouched;
    EXPECT_EQ(painted, 210 * 200);
}

TEST_F(PlayScreenDrawing, TheOverlayShowsTheSpeedOnlyWhenFastAndTheFrameWhileThePanelIsOpen)
{
    const int sx = mode.mapViewX + 50, sy = mode.mapViewY + 50;
    GameSessionHeader& h = g_session->image.header;
    // Tick 21 selects frame 21 mod 16 = 5, whose colour is 155.
    h.tick = 21;
    struct Case {
        uint32_t ticksPerStep;
        uint8_t at;
    } cases[] = {{1, kUntouched}, {5, uint8_t(kSpeed + 21 % 16)}};
    for (const Case& c : cases) {
        h.ticksPerStep = c.ticksPerStep;
        Clear();
        screen.DrawOverlay(frame.surface);
        EXPECT_EQ(At(sx, sy), c.at) << c.ticksPerStep << " ticks per step";
        EXPECT_EQ(At(sx + 7, sy + 7), c.at);
        // The frame is 8 x 8, so offset 7 is its last pixel and offset 8 lies outside.
        EXPECT_EQ(At(sx + 8, sy + 8), kUntouched);
    }

    // The frame's 17 rows sit directly on top of the panel's 170 rows.
    const int frameTop = mode.height + mode.bottomAdjust - 170 - 17;
    Clear();
    screen.DrawOverlay(frame.surface);
    EXPECT_EQ(At(mode.mapViewX + 5, frameTop), kUntouched);
    screen.ShowMessagePanel(true, 0);
    Clear();
    screen.DrawOverlay(frame.surface);
    EXPECT_EQ(At(mode.mapViewX + 5, frameTop), kFrame);
    EXPECT_EQ(At(mode.mapViewX + 5, frameTop + 16), kFrame);
    EXPECT_EQ(At(mode.mapViewX + 5, frameTop - 1), kUntouched);
    // The background under the open panel is the panel picture.
    screen.fullRedraw = 1;
    Clear();
    // Called directly for the whole screen, without the overlay, so the frame is not expected
    // above the panel.
    screen.PaintBackground(frame.surface, SYS_RECT::FromSize(0, 0, mode.width, mode.height));
    // Counted from the bottom edge, the panel fills rows 170 to 1, so row 171 is the first one
    // above it and still belongs to the map view.
    EXPECT_EQ(At(mode.mapViewX + 300, mode.height + mode.bottomAdjust - 1), kPanel);
    EXPECT_EQ(At(mode.mapViewX + 300, mode.height + mode.bottomAdjust - 171), kUntouched);
    screen.ShowMessagePanel(false, PlayScreen::kNone);
}

}  // namespace
