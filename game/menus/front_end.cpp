/*
 * Runs the menus as numbered pages on one 800 x 600 screen. Init loads the fonts, sprites and
 * colours that the pages share and builds the first page; Frame then draws, handles input and lets
 * Update do the timed work, until stay becomes 0. A page change is asked for by setting
 * requestedPage, and Update answers with BuildPage, which deletes the old controls and sets up the
 * look, palette and controls of the new page. Shutdown frees everything again, controls before the
 * pictures and fonts they use.
 */
#include "game/menus/front_end.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "game/menus/credits_roller.h"
#include "game/menus/menu_drawing.h"
#include "game/menus/menu_buttons.h"
#include "game/menus/menu_picture.h"
#include "game/menus/text_label.h"
#include "game/resources/picture_formats.h"
#include "game/resources/sprite_list.h"
#include "game/resources/text_library.h"
#include "game/shell/shell.h"
#include "game/shell/trace.h"
#include "game/sound/music.h"
#include "game/sound/videos.h"
#include "platform/os/clock.h"
#include "platform/os/message.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_display.h"
#include "sys/sys_file.h"
#include "sys/sys_font.h"
#include "sys/sys_input.h"
#include "sys/sys_keyboard.h"
#include "sys/sys_mouse.h"
#include "sys/sys_palette.h"
#include "world/session/game_session.h"

FrontEnd* g_frontEnd = nullptr;

namespace {

constexpr char kSetupPicture[] = "data\\gfx\\setup.lbm";
constexpr const char* kVersionText = kMenuVersionText;
constexpr int kBannerWidth = 468;
constexpr int kBannerHeight = 60;

// Indexed by the font constants, so the order here must match theirs.
const char* const kFontFiles[kMenuFonts] = {
    "data\\gfx\\fonts\\maina.fnt", "data\\gfx\\fonts\\mainb.fnt", "data\\gfx\\fonts\\won.fnt",
    "data\\gfx\\fonts\\briefing.fnt", "data\\gfx\\fonts\\mainmapgold.fnt",
};

// The twenty static colours of the Windows default palette: entries 0..9 and 246..255.
constexpr uint8_t kSystemColours[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};
// The colours of the six lobby slots, entries 220..225.
constexpr uint8_t kSlotColours[6][3] = {
    {250, 47, 47}, {32, 32, 250}, {35, 250, 35}, {250, 22, 250}, {250, 250, 22}, {0, 0, 0},
};

SYS_MOUSE* Mouse() { return g_app.input ? g_app.input->Mouse() : nullptr; }
SYS_KEYBOARD* Keyboard() { return g_app.input ? g_app.input->Keyboard() : nullptr; }

// Changes the pixels in place, so it must follow the font's load. A second run would change
// nothing, since 231, 232 and 234 are not among the values replaced. The counter is an int because
// a uint8_t would wrap before reaching 256.
void RecolourGlyphs(SYS_FONT& font)
{
    for (int code = 0; code < 256; ++code) {
        SYS_BITMAP* glyph = font.Glyph(static_cast<uint8_t>(code));
        if (glyph == nullptr || !glyph->HasPixels()) continue;
        for (size_t i = 0; i < glyph->Area(); ++i) {
            uint8_t& p = glyph->pixels[i];
            if (p == 53) p = 232;
            else if (p == 208) p = 231;
            else if (p == 239) p = 234;
        }
    }
}

// The part of the surface under the rectangle, or an empty surface.
SYS_SURFACE Under(SYS_SURFACE& surface, const SYS_RECT& area)
{
    SYS_SURFACE sub;
    // The part keeps the parent's pitch, so stepping one row down in it steps one row down in the
    // whole picture.
    sub.pitch = surface.pitch;
    const int32_t left = std::max<int32_t>(area.left, 0);
    const int32_t top = std::max<int32_t>(area.top, 0);
    const int32_t right = std::min<int32_t>(area.right, surface.width);
    const int32_t bottom = std::min<int32_t>(area.bottom, surface.height);
    if (surface.bits == nullptr || right <= left || bottom <= top) return sub;
    sub.width = static_cast<uint16_t>(right - left);
    sub.height = static_cast<uint16_t>(bottom - top);
    // With left 10, top 2 and a pitch of 800, the part begins 1610 bytes into the surface.
    sub.bits = surface.bits + left + static_cast<size_t>(top) * surface.pitch;
    return sub;
}

}  // namespace

FrontEnd::FrontEnd(int last_result) { Init(last_result); }

FrontEnd::~FrontEnd()
{
    Shutdown();
    // Cleared only while it still points here, so that a FrontEnd created later keeps its entry.
    if (g_frontEnd == this) g_frontEnd = nullptr;
}

// A last result of 1 opens page 10 and 2 opens page 9, which RunBuilder gives to the defeat and
// victory builders; other values open the main page.
int FrontEnd::FirstPage(int last_result)
{
    if (last_result == 1) return 10;
    if (last_result == 2) return 9;
    return 0;
}

// The order matters: the text styles need the fonts, the sprites and the palette's colours, and
// BuildPage needs all of these and the styles too.
void FrontEnd::Init(int last_result)
{
    g_frontEnd = this;
    g_app.frontEnd = this;
    lastResult = last_result;
    if (g_app.display) g_app.display->DrawFrame(ClearCallback);
    Create(0, 0, 800, 600);
    palette = std::make_unique<SYS_PALETTE>();
    menuTexts = g_app.menuTexts;
    lanLobby = std::make_unique<LanLobby>(g_lanSlotTable, *this, os::CurrentClock(), [](uint16_t id) { return MenuText(id); });
    LoadFonts();
    sprites = std::make_unique<SpriteList>();
    sprites->LoadFile("data\\gfx\\res\\guimain.rx");
    remapTables.SetIdentity();
    g_appState = kAppInMenus;
    stay = 1;
    backgroundRedraw = 1;
    // Loaded ahead of BuildPage, which loads a palette of its own, because SetTextStyles searches
    // these colours for the nearest match.
    LoadIffPalette(kSetupPicture, *palette);
    palette->SetColour(0, 0, 0, 0);
    palette->SetColour(255, 0, 0, 0);
    SetTextStyles();
    BuildPage(FirstPage(last_result));
    if (root != nullptr) root->panelFlags |= SYS_PANEL_TRANSPARENT;
    // Frame polls at its end, so this poll is the one that comes before the first frame's input
    // handling.
    if (g_app.input) g_app.input->Poll();
}

void FrontEnd::LoadFonts()
{
    for (int f = 0; f < kMenuFonts; ++f) fonts[f] = std::make_unique<SYS_FONT>();
    fonts[kFontMainA]->Load(kFontFiles[kFontMainA]);
    RecolourGlyphs(*fonts[kFontMainA]);
    // Zeroed first and read one byte short of its size, so the last entry stays 0, as does
    // whatever a short file does not fill.
    bannerColours.assign(kBannerColourEntries, 0);
    {
        SYS_FILE file("data\\gfx\\h2lremap.dat");
        file.Read(bannerColours.data(), kBannerColourEntries - 1);
    }
    bannerFrame.assign(kBannerFrameBytes, 0);
    bannerBitmap = std::make_unique<SYS_BITMAP>();
    bannerBitmap->Create(kBannerWidth, kBannerHeight, nullptr);
    // Starts behind the first font, which was loaded above because it alone is recoloured.
    for (int f = kFontMainB; f < kMenuFonts; ++f) fonts[f]->Load(kFontFiles[f]);
    for (int f = 0; f < kLobbyFonts; ++f) {
        lobbyFonts[f] = std::make_unique<SYS_FONT>();
        char path[64];
        std::snprintf(path, sizeof path, "data\\gfx\\fonts\\hrtlobby%d.fnt", f);
        lobbyFonts[f]->Load(path);
        lobbyFonts[f]->SetHeight(12);
    }
}

// One record is changed step by step and passed on for each style, so a field not set again
// carries over. Style 7, for example, has the lobby font but still the text colour 233 set for
// style 6. Moving or inserting a style changes those after it.
void FrontEnd::SetTextStyles()
{
    const SYS_PALETTE& p = *palette;
    SYS_TEXT_STYLE s;
    s.font = fonts[kFontMainA].get();
    s.plain = 1;
    s.light = p.Nearest(170, 120, 30);
    s.face = p.Nearest(80, 80, 140);
    s.dark = p.Nearest(30, 30, 0);
    s.disabledDark = p.Nearest(20, 20, 20);
    s.text = p.Nearest(200, 200, 210);
    s.highlight = p.Nearest(180, 140, 10);
    s.hoverText = p.Nearest(250, 250, 250);
    s.spare = p.Nearest(180, 180, 180);
    // Style 0's font and extra picture are only starting values; BuildPage replaces both for each
    // page.
    s.extra = Sprite(2);
    SetTextStyle(0, s);
    s.font = fonts[kFontMainB].get();
    s.plain = 0;
    SetTextStyle(1, s);
    SYS_COLOUR_RECORD record;
    record.values[SYS_COLOUR_RECORD::kFillIndex] = p.Nearest(80, 80, 140);
    // Reads style 0 back, so that style must be set by now.
    record.values[4] = TextStyle(0)->light;
    SetColourRecord(0, record);
    s.text = p.Nearest(140, 140, 80);
    SetTextStyle(2, s);
    s.text = p.Nearest(200, 200, 200);
    s.highlight = p.Nearest(50, 50, 50);
    s.light = p.Nearest(0, 0, 0);
    SetTextStyle(3, s);
    s.font = fonts[kFontBriefing].get();
    s.plain = 1;
    // Fixed palette entries from here on, not nearest matches, so their colour depends on the
    // palette of the page.
    s.light = s.text = 223;
    SetTextStyle(4, s);
    s.font = lobbyFonts[0].get();
    SetTextStyle(5, s);
    s.font = fonts[kFontMapGold].get();
    s.text = s.highlight = 233;
    SetTextStyle(6, s);
    s.font = lobbyFonts[0].get();
    SetTextStyle(7, s);
}

void FrontEnd::Shutdown()
{
    g_appState = kAppBetweenSessions;
    // The controls go first, because pictures among them were given bitmaps that belong to the
    // sprite list freed below.
    ClearPage();
    Destroy();
    ForgetPassword();
    palette.reset();
    sprites.reset();
    for (auto& f : fonts) f.reset();
    for (auto& f : lobbyFonts) f.reset();
    bannerColours.clear();
    bannerFrame.clear();
    if (bannerBitmap) bannerBitmap->Free();
    bannerBitmap.reset();
    // A network game about to start still needs the session, so it is closed for other results
    // only.
    if (resultMode != kMenuNetworkGame) CloseLanSession();
    lanLobby.reset();
    remapTables.SetIdentity();
    if (g_app.frontEnd == this) g_app.frontEnd = nullptr;
}

// Null without a sprite list, so callers test the result before drawing.
const SYS_BITMAP* FrontEnd::Sprite(uint32_t index) const { return sprites ? sprites->Get(index) : nullptr; }

// Input handled here was polled at the end of the frame before. A page requested while handling it
// is built in the same frame's Update and first drawn in the next frame. The result is stay, which
// is 0 once the menus are to be left.
int FrontEnd::Frame()
{
    if (g_app.display) g_app.display->DrawFrame([this](SYS_SURFACE* s) { PresentCallback(s); });
    HandleInput(Mouse(), Keyboard());
    Update();
    if (g_app.input) g_app.input->Poll();
    // The request is answered by the next frame's PresentCallback, which has the finished surface
    // at hand.
    if (SYS_KEYBOARD* keyboard = Keyboard(); keyboard && keyboard->TakeReleasedKey() == kKeyF12) screenshotRequest = 1;
    // Leaves a blank screen behind for whatever follows the menus.
    if (stay == 0 && g_app.display) g_app.display->DrawFrame(ClearCallback);
    return stay;
}

void FrontEnd::OnActivate(int active)
{
    if (!active) return;
    // The picture is otherwise drawn only once per page, so coming back to the program has to ask
    // for it again.
    backgroundRedraw = 1;
    Activate();
}

void FrontEnd::PresentCallback(SYS_SURFACE* surface)
{
    if (surface == nullptr) return;
    Draw(*surface);
    if (!screenshotRequest) return;
    // Taken back before the file is written, so one key press gives at most one picture, even if
    // there is no free name. The cursor is part of the picture, since Draw has already painted it.
    screenshotRequest = 0;
    const std::string name = GameSession::NextScreenshotName();
    if (!name.empty()) WritePcxFile(name, *surface, &palette->colours[0][0]);
}

void FrontEnd::ClearCallback(SYS_SURFACE* surface)
{
    if (surface == nullptr || surface->bits == nullptr) return;
    // Goes row by row because the pitch may be larger than the width; bytes beyond the width are
    // left alone.
    for (int y = 0; y < surface->height; ++y)
        std::memset(surface->bits + static_cast<size_t>(y) * surface->pitch, 0, surface->width);
}

// The shift lets the same code paint the whole screen with (0, 0) or a part of it with the negated
// corner of that part. Pages 13 and 14 have no background here.
void FrontEnd::DrawPageBackground(SYS_SURFACE& surface, int32_t dx, int32_t dy)
{
    auto opaque = [&](uint32_t sprite, int32_t x, int32_t y) {
        if (const SYS_BITMAP* b = Sprite(sprite)) b->DrawOpaque(surface, x + dx, y + dy);
    };
    switch (currentPage) {
    case 9:
    case 10: opaque(6, 0, 0); break;
    case 11:
        // The limit of 100 lies between the campaign missions 1..20 and the add-on missions
        // 101..114. The campaign map also carries a panel, painted over it at the briefing
        // position.
        if (resultArgument < 100) {
            opaque(11, 0, 0);
            if (const SYS_BITMAP* b = Sprite(14)) b->Draw(surface, briefingX + dx, briefingY + dy);
        } else {
            opaque(19, 0, 0);
        }
        break;
    case 13:
    case 14: break;
    default: opaque(1, 0, 0); break;
    }
}

void FrontEnd::Draw(SYS_SURFACE& surface)
{
    SYS_MOUSE* mouse = Mouse();
    // The pixels saved under the cursor go back before anything else is painted; done later, they
    // would cover new drawing with old.
    if (mouse) mouse->RestoreBackground(surface);
    if (backgroundRedraw) {
        DrawPageBackground(surface, 0, 0);
        backgroundRedraw = 0;
    }
    SYS_GUI_SCREEN::Draw(surface);
    if (mouse) {
        // Saved after the controls are drawn and before the cursor is, or the cursor would be
        // saved with them and leave a trail.
        mouse->SaveBackground(surface);
        mouse->DrawCursor(surface);
    }
}

void FrontEnd::PaintBackground(SYS_SURFACE& surface, const SYS_RECT& area)
{
    if (currentPage == 13 || currentPage == 14) return;
    SYS_SURFACE under = Under(surface, area);
    if (under.bits == nullptr) return;
    // The shift uses the same clipping at 0 as Under. For an area at (300, 200) it is (-300,
    // -200), so the background's pixel (300, 200) lands on the part's first pixel.
    DrawPageBackground(under, -std::max<int32_t>(area.left, 0), -std::max<int32_t>(area.top, 0));
}

void FrontEnd::ResetPageTimer()
{
    pageTimer = os::TickCount();
    elapsed = 0;
}

void FrontEnd::ClearPage()
{
    if (root != nullptr) {
        root->DeletePanels();
        root->DeleteControls();
    }
    // These pointers name controls that have just been deleted; each must be reset here, or later
    // code would take it for a live control.
    modal = nullptr;
    captured = nullptr;
    resolutionButton = nullptr;
    creditsRoller = nullptr;
    browsePicture = nullptr;
    browseText = nullptr;
    browsePrevious = nullptr;
    browseNext = nullptr;
    statusLine = nullptr;
    lan = LanControls{};
    backgroundRedraw = 1;
}

// Starts from the default look, so nothing of the last page remains, and each case states only
// what differs. Page 11 does more than describe: it fades the music and, for argument 1, plays the
// video to the caller's delay before the page is built.
void FrontEnd::ApplyPageLook(int page)
{
    look = PageLook{};
    look.background = kSetupPicture;
    look.remap = "data\\gfx\\remap.dat";
    switch (page) {
    case 0: look.leftDecoration = false; break;
    case 8:
        look.decorationOffset = 100;
        look.versionLabel = false;
        break;
    case 9:
    case 10:
        look.background = "data\\gfx\\setup2.bbm";
        look.remap = "data\\gfx\\remap2.dat";
        look.font = kFontWon;
        look.texture = 8;
        look.cursor = 7;
        look.decorations = look.versionLabel = false;
        look.recentre = true;
        break;
    case 11:
        MusicFadeOut();
        if (resultArgument == 1) {
            PlayVideo("Intro");
            os::Sleep(100);
        }
        look.decorations = look.versionLabel = false;
        if (resultArgument < 100) {
            look.background = "data\\gfx\\map.bbm";
            look.cursor = 12;
            look.font = kFontBriefing;
            look.texture = 13;
        } else {
            look.background = "data\\gfx\\mapgold.lbm";
            look.cursor = 21;
            look.font = kFontMapGold;
        }
        break;
    case 16:
    case 19:
    case 24:
    case 27: look.decorations = false; break;
    case 22: look.decorations = look.versionLabel = false; break;
    default: break;
    }
}

void FrontEnd::ApplyPalette()
{
    LoadIffPalette(look.background.c_str(), *palette);
    // Pages on the setup picture get fixed colours over the picture's own: entries 0..9 and
    // 246..255 from the system table, and 220..225 for the lobby slots.
    if (look.background == kSetupPicture) {
        for (int i = 0; i < 10; ++i) palette->SetColourRGB(static_cast<uint8_t>(i), kSystemColours[i]);
        for (int i = 0; i < 10; ++i) palette->SetColourRGB(static_cast<uint8_t>(246 + i), kSystemColours[10 + i]);
        for (int i = 0; i < 6; ++i) palette->SetColourRGB(static_cast<uint8_t>(220 + i), kSlotColours[i]);
    }
    if (g_app.display) g_app.display->SetPalette(*palette);
    // Done after the palette went to the display, so on the setup picture entry 255 is white in
    // that call and black in the palette kept here, which screenshots use.
    palette->SetColour(0, 0, 0, 0);
    palette->SetColour(255, 0, 0, 0);
}

void FrontEnd::AddDecorations()
{
    if (!look.decorations) return;
    auto piece = [this](uint32_t sprite, int32_t x) {
        const SYS_BITMAP* b = Sprite(sprite);
        // Page 8 has an offset of 100, which lifts the pieces from 160 to 60.
        const int32_t y = 160 - look.decorationOffset;
        // A missing sprite gives a picture of size 0 instead of a null access.
        Add(new (std::nothrow) MenuPicture(SYS_RECT::FromSize(x, y, b ? b->width : 0, b ? b->height : 0), b));
    };
    if (look.leftDecoration) {
        piece(4, 10);
        piece(5, 570);
    } else {
        // Without the left piece the right one stands at 540 rather than 570.
        piece(5, 540);
    }
}

// An unknown page becomes page 0. ClearPage must come first, as it resets the pointers that the
// builder then fills, and the look must be chosen before the remap tables, cursor and palette that
// it names.
void FrontEnd::BuildPage(int page)
{
    if (page < 0 || page >= kPages) page = 0;
    ClearPage();
    ResetPageTimer();
    secondMark = halfSecondMark = pageTimer;
    currentPage = requestedPage = page;
    ApplyPageLook(page);
    LoadRemapTables(look.remap.c_str(), remapTables);
    RunBuilder(page);
    if (SYS_TEXT_STYLE* s0 = TextStyle(0)) {
        s0->font = fonts[look.font].get();
        s0->extra = Sprite(look.texture);
    }
    SYS_MOUSE* mouse = Mouse();
    // Recentring and clearing also depend on a change of cursor: going from page 9 to page 10,
    // which share cursor 7, leaves the mouse where it is.
    if (mouse && cursorShown_ != look.cursor) {
        cursorShown_ = look.cursor;
        mouse->SetCursor(const_cast<SYS_BITMAP*>(Sprite(look.cursor)));
        if (look.recentre) {
            mouse->SetScreenRect(SYS_RECT::FromSize(0, 0, 800, 600));
            mouse->SetPosition(400, 300);
        }
        // Blanked before ApplyPalette, so the old picture is not seen in the new page's colours.
        if (g_app.display) g_app.display->DrawFrame(ClearCallback);
    }
    ApplyPalette();
    AddDecorations();
    // Made after the builder has run, so statusLine is still null when the builder starts.
    if (page >= 23) statusLine = Add(new (std::nothrow) TextLabel(SYS_RECT::FromSize(20, 580, 760, 15), "", 0, 0, 2));
    if (look.versionLabel) {
        char version[32];
        std::snprintf(version, sizeof version, "V%s ", kVersionText);
        Add(new (std::nothrow) TextLabel(SYS_RECT::FromSize(705, 6, 140, 20), version, 2, 0, 1));
    }
    os::DebugPrintf("menus: page %d\n", page);
    Trace("page %d", page);
}

void FrontEnd::RunBuilder(int page)
{
    switch (page) {
    case 0: BuildMainPage(); break;
    case 2: BuildAddOnListPage(); break;
    case 3: BuildBrowsePage(); break;
    case 4: BuildLoadPage(); break;
    case 8: BuildCreditsPage(); break;
    case 9: BuildVictoryPage(); break;
    case 10: BuildDefeatPage(); break;
    case 11: BuildMapPage(); break;
    case 15: BuildMultiplayerPage(); break;
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28: BuildLanPage(page); break;
    case 16: case 17: case 18: case 19: case 20: case 21: case 22: BuildOnlinePage(page); break;
    default:
        // Pages 1, 5, 6, 7 and 12 to 14 have no builder and get no controls here.
        if (page >= 16) BuildUnavailablePage();
        break;
    }
}

void FrontEnd::Update()
{
    const uint32_t now = os::TickCount();
    // Unsigned subtraction stays right when the tick count wraps past zero.
    elapsed = now - pageTimer;
    // Building waits for this point, so code that sets requestedPage can finish with its own page
    // still in place. A request made further down is answered in the next Update.
    if (requestedPage != currentPage) {
        BuildPage(requestedPage);
        return;
    }
    if (currentPage >= 23 && currentPage <= 28) LanFrame();
    if (currentPage >= 16 && currentPage <= 22) UpdateOnlinePage(now);
    switch (currentPage) {
    case 8:
        // The roller reports 0 at its end, which leads back to the main page.
        if (creditsRoller != nullptr && creditsRoller->Step() == 0) requestedPage = 0;
        break;
    case 13:
        // Both timed pages measure their 3000 ms from timedPageStamp, not from pageTimer.
        if (os::Elapsed(timedPageStamp, now) >= 3000) requestedPage = 14;
        break;
    case 14:
        if (os::Elapsed(timedPageStamp, now) >= 3000) {
            requestedPage = 0;
            // The cursor is shown again for the main page, where it is needed.
            if (SYS_MOUSE* mouse = Mouse()) mouse->SetHidden(false);
        }
        break;
    default: break;
    }
}
