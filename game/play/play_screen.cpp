/*
 * Runs the play screen and turns its events into game actions. Tick reads the keys, passes mouse
 * and keyboard to the base class and tells the caller when to leave; events arrive in
 * HandleCommand, which hands clicks, right clicks and hovers to their own handlers. These act
 * through the pointers in links, which may be null and are tested before use. ShowMessagePanel
 * keeps the map drawing, the panel and the open flag in step, while RefreshMessageButtons spreads
 * the message log over the button column.
 */
#include "game/play/play_screen.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "game/play/command_cursor.h"
#include "game/play/hint_line.h"
#include "game/play/map_view_area.h"
#include "game/play/message_button.h"
#include "game/play/message_panel_link.h"
#include "game/resources/gui_resources.h"
#include "game/shell/screen_mode.h"
#include "game/view/minimap.h"
#include "game/view/terrain_view.h"
#include "game/view/world_renderer.h"
#include "platform/input/key_codes.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_keyboard.h"
#include "sys/sys_mouse.h"
#include "sys/sys_palette.h"
#include "world/map/terrain_map.h"
#include "world/session/game_session.h"
#include "world/session/message_log.h"

PlayScreen* g_playScreen = nullptr;

const PlayScreen::ModeSprites PlayScreen::kModeSprites[4] = {
    {408, 550, 405, 0xFFFF, 402},
    {409, 551, 406, 553, 403},
    {410, 552, 407, 554, 404},
    {410, 552, 407, 580, 404},
};

namespace {

constexpr uint16_t kMinimapId = 1;
constexpr uint16_t kMapViewId = 2;
constexpr uint16_t kSpaceId = 6;
constexpr uint16_t kCentreZoneId = 18;
constexpr uint16_t kLastEdgeZoneId = 26;
constexpr uint16_t kCloseId = 27;
constexpr uint16_t kDeleteMessageId = 28;
constexpr uint16_t kSendId = 29;
constexpr uint16_t kSendOtherId = 36;
constexpr uint16_t kClosePanelId = 43;
constexpr uint16_t kGoToId = 44;
constexpr uint16_t kSecondMessageId = 46;
constexpr uint8_t kEnterKey = 28;
constexpr uint8_t kHintStyle = 4;
constexpr uint8_t kMessagePanelColour = 5;
constexpr uint8_t kFillerColour = 3;
constexpr int32_t kCornerWidth = 210;
constexpr int32_t kCornerHeight = 200;
constexpr int32_t kHintWidth = 560;
constexpr int32_t kHintHeight = 20;
constexpr int32_t kButtonWidth = 30;
constexpr int32_t kButtonHeight = 48;
constexpr int32_t kFillerTop = 200;
constexpr int32_t kStripHeight = 4;
constexpr uint32_t kButtonTexture = 401;

// Indexed by zone id minus kCentreZoneId, so the order must match the ids: zone 23 is entry 5 and
// scrolls by (-1, -1), up and left.
constexpr int32_t kEdgeSteps[9][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

struct Rgb {
    int r, g, b;
};

// Gives index 0 when no palette is loaded.
uint16_t Nearest(Rgb c)
{
    const SYS_PALETTE* palette = Gui::Palette();
    return palette ? palette->Nearest(c.r, c.g, c.b) : 0;
}

// Draws the picture with its top-left at a screen point, on a surface whose origin is `origin`.
void PutPicture(SYS_SURFACE& local, const SYS_BITMAP* picture, int32_t x, int32_t y, const SYS_RECT& origin)
{
    if (picture) picture->DrawOpaque(local, x - origin.left, y - origin.top);
}

// Makes a window into the same pixels, not a copy, so the pitch stays that of the full surface.
// The size is cut at the right and bottom edges: 210 wide at x 600 on a surface of 640 becomes 40.
// A corner outside the surface returns the default surface, which PaintBackground recognises by
// its missing bits.
SYS_SURFACE Cut(const SYS_SURFACE& surface, const SYS_RECT& area)
{
    SYS_SURFACE s;
    if (area.left < 0 || area.top < 0 || area.left >= surface.width || area.top >= surface.height) return s;
    s.width = uint16_t(std::min<int32_t>(area.Width(), surface.width - area.left));
    s.height = uint16_t(std::min<int32_t>(area.Height(), surface.height - area.top));
    s.pitch = surface.pitch;
    s.bits = surface.bits + area.left + area.top * surface.pitch;
    return s;
}

}  // namespace

PlayScreen::~PlayScreen() { Reset(); }

// Returns the fields to the state before Init and drops the pointers to controls and panels
// without deleting them here. Both Init and the destructor use it.
void PlayScreen::Reset()
{
    closeFlag = 0;
    fullRedraw = 1;
    cornerRedraw = 0;
    lastEdgeScroll = 0;
    entryKeysHeld = false;
    for (uint32_t i = 0; i < 8; ++i) SetTextStyle(i, SYS_TEXT_STYLE{});
    for (uint32_t i = 0; i < 6; ++i) SetColourRecord(i, SYS_COLOUR_RECORD{});
    for (MessageButton*& b : buttons) b = nullptr;
    panelOpen = false;
    messagePanel = nullptr;
    panelSlot = kNone;
    shownHint = kNone;
    hintLine = nullptr;
}

// An index outside the four rows uses row 1.
const PlayScreen::ModeSprites& PlayScreen::Sprites() const
{
    return kModeSprites[links.resolution >= 0 && links.resolution < 4 ? links.resolution : 1];
}

int32_t PlayScreen::MapLeft() const { return ScreenModeOf(links.resolution).mapViewX; }

int32_t PlayScreen::MapBottom() const
{
    const ScreenMode& m = ScreenModeOf(links.resolution);
    return m.height + m.bottomAdjust;
}

SYS_RECT PlayScreen::MessageArea() const
{
    return SYS_RECT::FromSize(MapLeft(), MapBottom() - kPanelHeight, ScreenModeOf(links.resolution).tilesWide * 40,
                              kPanelHeight);
}

// Record 5 is the colour number given to the message panel, which asks here for the picture behind
// it; records 1 to 4 share the control panel picture.
const SYS_BITMAP* PlayScreen::RecordImage(uint32_t record) const
{
    if (record >= 1 && record <= 4) return Gui::Sprite(Sprites().controlPanel);
    if (record == 5) return Gui::Sprite(Sprites().panel);
    return nullptr;
}

// Fills all eight styles from one base and then changes just what differs, so a new base colour
// reaches each style that does not set its own.
void PlayScreen::BuildStyles()
{
    SYS_TEXT_STYLE base;
    base.font = links.fonts[0];
    base.light = Nearest({190, 190, 190});
    base.face = Nearest({100, 100, 100});
    base.dark = Nearest({25, 25, 25});
    base.disabledDark = Nearest({20, 20, 20});
    base.text = Nearest({180, 180, 180});
    base.highlight = Nearest({170, 0, 0});
    base.hoverText = Nearest({250, 250, 150});
    base.spare = Nearest({180, 180, 180});
    base.extra = Gui::Sprite(kButtonTexture);
    SYS_TEXT_STYLE s[8];
    for (SYS_TEXT_STYLE& style : s) style = base;
    s[1].font = links.fonts[1];
    s[1].dark = Nearest({40, 40, 40});
    s[1].text = Nearest({240, 180, 130});
    s[1].highlight = Nearest({250, 60, 60});
    s[2].font = links.fonts[2];
    s[3].text = Nearest({220, 220, 200});
    s[3].highlight = Nearest({180, 50, 0});
    s[4].font = links.fonts[3];
    s[4].plain = 1;
    s[5].font = links.fonts[2];
    s[5].plain = 1;
    s[5].text = Nearest({50, 25, 0});
    s[5].highlight = Nearest({60, 45, 10});
    s[5].extra = Gui::Sprite(Sprites().panel);
    s[6].font = links.fonts[4];
    s[6].plain = 1;
    s[7].font = links.fonts[5];
    s[7].plain = 1;
    for (uint32_t i = 0; i < 8; ++i) SetTextStyle(i, s[i]);
    SYS_COLOUR_RECORD record;
    record.values[SYS_COLOUR_RECORD::kFillIndex] = base.face;
    SetColourRecord(0, record);
}

// Reset goes first because it blanks the styles and pointers that the following steps set.
void PlayScreen::Init(const SYS_RECT& area)
{
    Reset();
    Create(area.left, area.top, area.right, area.bottom);
    BuildStyles();
    root->panelFlags |= SYS_PANEL_TRANSPARENT;
    hintLine = new HintLine(SYS_RECT::FromSize(MapLeft() + 31, MapBottom() - kHintHeight, kHintWidth, kHintHeight),
                            kHintStyle);
    AddControl(hintLine);
    // The column grows upwards: button 0 sits at the bottom of the map view, and button 3 has its
    // top 4 * 48 = 192 pixels above that bottom.
    SYS_RECT r = SYS_RECT::FromSize(MapLeft(), MapBottom() - kButtonHeight, kButtonWidth, kButtonHeight);
    for (int i = 0; i < kMessageButtons; ++i) {
        buttons[i] = new MessageButton(r, uint16_t(kFirstButtonId + i), 0);
        AddControl(buttons[i]);
        r.Offset(0, -kButtonHeight);
    }
    // In a network game Enter acts as a press of the second button, and so opens the message it
    // stands for.
    if (g_session && g_session->network()) buttons[1]->hotKey = kEnterKey;
}

// The background goes down before the base class draws, or it would cover the controls. A full
// repaint includes the corner, so the corner flag is cleared in both cases.
void PlayScreen::Draw(SYS_SURFACE& surface)
{
    if (fullRedraw) {
        PaintBackground(surface, SYS_RECT::FromSize(0, 0, surface.width, surface.height));
        fullRedraw = 0;
    } else if (cornerRedraw) {
        PaintBackground(surface, SYS_RECT::FromSize(0, 0, kCornerWidth, kCornerHeight));
    }
    cornerRedraw = 0;
    SYS_GUI_SCREEN::Draw(surface);
}

// Repaints just the given area. Positions are screen positions, and each is shifted by the area's
// corner because the local surface starts there.
void PlayScreen::PaintBackground(SYS_SURFACE& surface, const SYS_RECT& area)
{
    SYS_SURFACE local = Cut(surface, area);
    if (!local.bits) return;
    const ModeSprites& m = Sprites();
    PutPicture(local, Gui::Sprite(m.leftColumn), 0, 0, area);
    if (panelOpen) PutPicture(local, Gui::Sprite(m.panel), MapLeft(), MapBottom() - kPanelHeight, area);
    // A mode without a filler picture has no strips along the top and bottom either.
    if (m.filler == kNone) return;
    const int32_t w = int32_t(surface.width) - MapLeft();
    SYS_RECT top = SYS_RECT::FromSize(MapLeft() - area.left, -area.top, w, kStripHeight);
    SYS_RECT bottom = SYS_RECT::FromSize(MapLeft() - area.left, surface.height - kStripHeight - area.top, w, kStripHeight);
    for (SYS_RECT* strip : {&top, &bottom}) {
        // For an area that starts inside a strip the shifted edge is negative; it is brought back
        // to 0, and a strip left with no size is skipped.
        strip->left = std::max(strip->left, 0);
        strip->top = std::max(strip->top, 0);
        if (strip->right > strip->left && strip->bottom > strip->top) local.FillRect(*strip, kFillerColour);
    }
    PutPicture(local, Gui::Sprite(m.filler), 0, kFillerTop, area);
}

void PlayScreen::Activate()
{
    fullRedraw = 1;
    SYS_GUI_SCREEN::Activate();
}

void PlayScreen::DrawOverlay(SYS_SURFACE& surface)
{
    const ScreenMode& mode = ScreenModeOf(links.resolution);
    if (panelOpen) {
        if (const SYS_BITMAP* frame = Gui::Sprite(Sprites().frame))
            frame->Draw(surface, MapLeft(), MapBottom() - frame->height - kPanelHeight);
    }
    if (g_session && g_session->image.header.ticksPerStep > 1) {
        // While a step covers more than one tick, the picture changes with each tick and repeats
        // after 16.
        if (const SYS_BITMAP* f = Gui::Sprite(kSpeedFrames + g_session->tick() % 16))
            f->Draw(surface, MapLeft() + 50, mode.mapViewY + 50);
    }
    // Buttons and hint lie over the map, so they are drawn after the frame.
    for (MessageButton* b : buttons)
        if (b && b->slot != MessageButton::kHidden) b->Draw(surface);
    if (hintLine) hintLine->Draw(surface);
}

// The scrolling setting doubles the distance by making the same move twice.
void PlayScreen::Scroll(int32_t dx, int32_t dy)
{
    if (!links.minimap) return;
    links.minimap->ScrollBy(dx, dy);
    if (links.scrolling) links.minimap->ScrollBy(dx, dy);
}

// The function keys act once, on release, and one is taken for each call. The arrows are polled
// while held, so two of them together scroll diagonally.
void PlayScreen::ReadKeys()
{
    SYS_KEYBOARD* k = links.keyboard;
    if (!k) return;
    const bool network = g_session && g_session->network();
    switch (k->TakeReleasedKey()) {
    case platform::kKeyF8:
        // The speed cannot be toggled in a network game, and F12 below is ignored there too.
        if (!network && g_session) g_session->ToggleSpeed();
        break;
    case platform::kKeyF11:
        if (g_session) g_session->image.header.screenshotRequest = 1;
        break;
    case platform::kKeyF12:
        if (network) break;
        if (links.pause) links.pause();
        if (g_session) g_session->image.header.interfaceRedraw = 1;
        break;
    default: break;
    }
    if (k->IsDown(platform::kKeyRight)) Scroll(1, 0);
    if (k->IsDown(platform::kKeyLeft)) Scroll(-1, 0);
    if (k->IsDown(platform::kKeyUp)) Scroll(0, -1);
    if (k->IsDown(platform::kKeyDown)) Scroll(0, 1);
}

// Returns 0 when the screen should close and 1 to go on.
int PlayScreen::Tick()
{
    // The cast makes a hint of -1 into 65535. The hint line is touched just when the number
    // changes.
    const uint16_t h = uint16_t(hint);
    if (h != shownHint) {
        shownHint = h;
        if (hintLine) hintLine->SetTextId(h == kNone ? 0 : h);
    }
    ReadKeys();
    // The Enter or Escape that closed the chat entry must not press anything else.
    SYS_KEYBOARD* keys = links.keyboard;
    // The block lifts when both keys are up, or when there is no keyboard to ask.
    if (entryKeysHeld && (!keys || (!keys->IsDown(platform::kKeyReturn) && !keys->IsDown(platform::kKeyEscape))))
        entryKeysHeld = false;
    // While it lasts the mouse still works; just the keyboard is withheld.
    if (links.mouse) HandleInput(links.mouse, entryKeysHeld ? nullptr : keys);
    return closeFlag ? 0 : 1;
}

// Button 0 is left, 1 is right and any other number is the middle one; bit 0x80 of the state means
// held down.
bool PlayScreen::MouseButton(int which) const
{
    if (!links.mouse) return false;
    const uint32_t state = which == 0 ? links.mouse->left : which == 1 ? links.mouse->right : links.mouse->middle;
    return (state & 0x80) != 0;
}

// The buttons lie over the map view, so a press on one also reaches the map. This lets the map
// handlers leave such a press alone instead of giving an order to units beneath.
bool PlayScreen::ButtonsBusy() const
{
    for (const MessageButton* b : buttons)
        if (b && b->slot != MessageButton::kHidden && (b->flags & (SYS_CTRL_HOVER | SYS_CTRL_LEFT_DOWN))) return true;
    return false;
}

void PlayScreen::SetMouseImage(uint16_t sprite)
{
    SYS_BITMAP* image = const_cast<SYS_BITMAP*>(Gui::Sprite(sprite));
    // The cursor is set just when the picture differs, as this runs on every hover.
    if (links.mouse && links.mouse->Cursor() != image) links.mouse->SetCursor(image);
}

void PlayScreen::OpenSlot(uint16_t slot)
{
    // A button without a message can still be reached through kSecondMessageId, which does not
    // look at its state.
    if (slot == MessageButton::kHidden) return;
    ShowMessagePanel(true, slot);
    if (links.playSound) links.playSound(kOpenSound);
}

void PlayScreen::ClosePanel(bool withSound)
{
    ShowMessagePanel(false, kNone);
    if (withSound && links.playSound) links.playSound(kCloseSound);
}

// Returns 1 when the id was handled, even if a missing link left nothing to do, and 0 to let it
// pass.
int PlayScreen::OnClick(uint16_t id)
{
    CommandCursor* c = links.cursor;
    if (id >= kFirstButtonId && id < kFirstButtonId + kMessageButtons) {
        if (MessageButton* b = buttons[id - kFirstButtonId]) OpenSlot(b->slot);
        return 1;
    }
    switch (id) {
    case kMinimapId:
        if (links.minimap && links.mouse) links.minimap->CentreOnPoint(links.mouse->x, links.mouse->y);
        return 1;
    case kMapViewId:
        // A facing drag that has begun goes on even across a message button, so it is tested
        // before ButtonsBusy.
        if (c && c->facingDrag) c->TrackFacingDrag();
        else if (ButtonsBusy()) return 0;
        else if (c) c->OnMouse(true, false, false);
        return 1;
    case kSpaceId:
        if (g_session) g_session->attackNotice.CenterView();
        return 1;
    case kCloseId: closeFlag = 1; return 1;
    case kDeleteMessageId:
        if (panelOpen && panelSlot != kNone) {
            // The slot is read before the panel closes, which resets panelSlot. The buttons are
            // refreshed after the removal so that later messages move down into the gap.
            if (g_messageLog) g_messageLog->Remove(panelSlot);
            ShowMessagePanel(false, kNone);
            RefreshMessageButtons();
            if (links.playSound) links.playSound(kCloseSound);
        }
        return 1;
    case kSendId:
    case kSendOtherId:
        // Text and recipients belong to the panel, so the chat is sent before ClosePanel deletes
        // it. An empty text sends nothing but still closes.
        if (messagePanel && g_session && g_session->network()) {
            const char* text = messagePanel->EntryText();
            if (text && text[0]) g_session->SendChat(text, messagePanel->Recipients());
        }
        // Id 36 comes from the entry box itself, where a key ended the typing; Tick then holds the
        // keyboard back until that key is up.
        entryKeysHeld = id == kSendOtherId;
        ClosePanel(true);
        return 1;
    case kClosePanelId: ClosePanel(true); return 1;
    case kGoToId: {
        const LogMessage* m = panelOpen && panelSlot != kNone && g_messageLog ? g_messageLog->Get(panelSlot) : nullptr;
        // Half the view is subtracted so that the place ends up in the middle: with a view 20
        // tiles wide, a message at column 50 puts the left edge at 40. Positions outside the inner
        // map are ignored.
        if (m && g_messageLog->Text(panelSlot) && g_terrainMap && g_terrainMap->InInner(m->x, m->y) && links.minimap)
            links.minimap->SetViewPos(m->x - links.minimap->viewWidth() / 2, m->y - links.minimap->viewHeight() / 2);
        return 1;
    }
    case kSecondMessageId:
        if (buttons[1]) OpenSlot(buttons[1]->slot);
        return 1;
    default: return 0;
    }
}

int PlayScreen::OnRightClick(uint16_t id)
{
    CommandCursor* c = links.cursor;
    if (id == kMinimapId) {
        uint8_t x = 0, y = 0;
        // A right click on the minimap gives its order for the map tile under the pointer, if
        // there is one.
        if (c && links.minimap && links.mouse && links.minimap->TileAtPoint(links.mouse->x, links.mouse->y, x, y))
            c->OnRightClick(x, y, true);
        return 1;
    }
    if (id != kMapViewId) return 0;
    if (c && c->facingDrag) {
        c->TrackFacingDrag();
    } else if (c) {
        if (!c->OnMouse(false, true, false)) return 0;
        // Pressing right while the middle button is already held begins a scroll drag, unless one
        // is running.
        if (!c->scrollDrag && MouseButton(2)) c->BeginScrollDrag();
    }
    return 1;
}

int PlayScreen::OnHover(uint16_t id)
{
    CommandCursor* c = links.cursor;
    if (id == kCentreZoneId) {
        // With no image chosen the cursor object sets the arrow itself; otherwise its image is put
        // back, replacing an edge arrow left from the border zones.
        if (c && c->image == CommandCursor::kNoImage) c->SetCursor(CommandCursor::kDefaultArrow);
        else if (c) SetMouseImage(c->image);
        else SetMouseImage(CommandCursor::kDefaultArrow);
        return 0;
    }
    if (id > kCentreZoneId && id <= kLastEdgeZoneId) {
        const int k = id - kCentreZoneId;
        SetMouseImage(uint16_t(k));
        const uint32_t now = links.clockMs ? links.clockMs() : 0;
        // Limits edge scrolling by time and not by how often hovers arrive. The unsigned
        // difference stays right when the clock wraps past its maximum.
        if (now - lastEdgeScroll > kEdgeScrollMs) {
            lastEdgeScroll = now;
            Scroll(kEdgeSteps[k][0], kEdgeSteps[k][1]);
        }
        return 0;
    }
    // Tested before the map view id, so the drag goes on, or ends, even when the pointer has moved
    // onto another control.
    if (c && c->scrollDrag) {
        if (MouseButton(2)) c->TrackScrollDrag();
        else c->EndScrollDrag();
        return 0;
    }
    if (id != kMapViewId || !c) return 0;
    if (c->facingDrag) {
        c->TrackFacingDrag();
        return 0;
    }
    // The pointer tile is updated even over a message button; just the command handling below is
    // held back there.
    if (links.mapView && links.mouse) links.mapView->TrackPointer(links.mouse->x, links.mouse->y);
    if (ButtonsBusy()) return 0;
    return c->OnMouse(MouseButton(0), MouseButton(1), MouseButton(2)) ? 1 : 0;
}

int PlayScreen::HandleCommand(uint16_t id, uint32_t event, uint32_t)
{
    CommandCursor* c = links.cursor;
    // Runs ahead of every event, so a facing drag ends whichever control the pointer was over when
    // the buttons came up.
    if (c && c->facingDrag && !MouseButton(0) && !MouseButton(1)) c->EndFacingDrag();
    switch (event) {
    case SYS_GUI_EVENT_CLICK:
    case SYS_GUI_EVENT_HOTKEY: return OnClick(id);
    case SYS_GUI_EVENT_RIGHT_CLICK: return OnRightClick(id);
    case SYS_GUI_EVENT_MIDDLE_CLICK:
        if (id != kMapViewId) return 0;
        if (c && !c->scrollDrag) c->BeginScrollDrag();
        return 1;
    case SYS_GUI_EVENT_HOVER: return OnHover(id);
    case SYS_GUI_EVENT_LEAVE:
        if (id != kMapViewId) return 0;
        if (c) c->SetCursor(CommandCursor::kDefaultArrow);
        return 1;
    default: return 0;
    }
}

// Opens, changes or closes the panel. When it is already open, a new slot just rebuilds its
// contents; closing a closed panel changes nothing.
void PlayScreen::ShowMessagePanel(bool open, uint16_t slot)
{
    // The height of map left above the panel, in pixels at 40 to a tile. Both renderers and the
    // mouse area get the same number, so that clicks match what is drawn.
    const int32_t visible = ScreenModeOf(links.resolution).tilesHigh * 40 - kPanelHeight;
    if (open && !panelOpen) {
        if (links.terrainView) links.terrainView->SetMessagePanel(true, visible);
        if (links.worldRenderer) links.worldRenderer->SetMessagePanel(true, visible);
        if (links.mapView) links.mapView->SetPanelCut(true, visible);
        messagePanel = links.makeMessagePanel ? links.makeMessagePanel() : nullptr;
        if (messagePanel) {
            const SYS_RECT a = MessageArea();
            messagePanel->Init(a.left, a.top, a.right, a.bottom, kMessagePanelColour);
            AddPanel(messagePanel);
        }
    }
    // Comes after AddPanel, because Build looks for its owner screen to make the chat entry modal.
    if (open && messagePanel) messagePanel->Build(slot);
    if (!open && panelOpen) {
        if (links.mapView) links.mapView->SetPanelCut(false, 0);
        if (links.terrainView) links.terrainView->SetMessagePanel(false, 0);
        if (links.worldRenderer) links.worldRenderer->SetMessagePanel(false, 0);
        if (messagePanel) DeletePanel(messagePanel);
        messagePanel = nullptr;
    }
    // Set last, since the branches above compare the request with the old state.
    panelOpen = open;
    panelSlot = open ? slot : kNone;
}

// Gives the messages to the buttons by rising order number, from the bottom up. With order 7 in
// slot 2 and order 3 in slot 5, button 0 gets slot 5 and button 1 gets slot 2. Messages beyond the
// last button are not shown, and spare buttons are hidden.
void PlayScreen::RefreshMessageButtons()
{
    std::vector<std::pair<uint32_t, uint16_t>> used;
    if (g_messageLog) {
        const uint32_t n = g_messageLog->pool().capacity();
        for (uint32_t i = 0; i < n; ++i)
            if (g_messageLog->Text(uint16_t(i))) {
                const uint32_t order = g_messageLog->Get(uint16_t(i))->order;  // a packed field: copied
                used.emplace_back(order, uint16_t(i));
            }
    }
    // Equal order numbers (a crafted save) keep one button each, by slot.
    std::sort(used.begin(), used.end());
    for (int i = 0; i < kMessageButtons; ++i)
        if (buttons[i]) buttons[i]->SetSlot(size_t(i) < used.size() ? used[i].second : MessageButton::kHidden);
}

// Lets an open panel show changed alliances; with no panel there is nothing to update.
void PlayScreen::RefreshMessagePanel()
{
    if (messagePanel) messagePanel->RefreshPlayers();
}
