// The game menu of the control panel with its load, save, settings and quit pages.

#include <algorithm>
#include <cstdio>
#include <string>

#include "game/play/control_panel.h"
#include "game/play/play_screen.h"
#include "game/play/slider.h"
#include "game/play/text_button.h"
#include "game/resources/gui_resources.h"
#include "game/shell/setup_options.h"
#include "sys/gui/sys_gui_label.h"
#include "sys/gui/sys_gui_toggle.h"
#include "sys/sys_mouse.h"
#include "world/session/game_session.h"

namespace {

// One slider position is worth this much stored volume: position 20 becomes 65520, and dividing a
// stored volume by it gives the position back, rounded down.
constexpr int32_t kVolumeStep = 3276;
constexpr int32_t kSliderMaximum = 20;
constexpr uint8_t kStreamedMusic = 2;
constexpr uint8_t kMidiMusic = 1;
constexpr uint32_t kTicksPerHour = 36000;
constexpr uint32_t kTicksPerMinute = 600;
constexpr size_t kNameLimit = SlotNames::kRecordSize - 1;
// The save page leaves out the last slot, which the load page still lists.
constexpr int kSaveSlots = SlotNames::kSlots - 1;

bool Network() { return g_session && g_session->network(); }

std::string NamesFile() { return SlotNames::FileName(Network()); }

// Returns a reference, so the slider reads and writes the volume of whichever music type is set.
// With music off (type 0) it is still cdVolume, because every type but MIDI falls to that side.
int32_t& MusicVolume()
{
    return g_setupOptions.musicType == kMidiMusic ? g_setupOptions.midiVolume : g_setupOptions.cdVolume;
}

// Keeps a stored setting that lies outside the slider's range from giving it an impossible
// position: a volume of 70000 divides to 21 and is shown as 20.
int32_t SliderValue(int32_t v) { return std::clamp(v, 0, kSliderMaximum); }

}  // namespace

void ControlPanel::BuildMenuPage()
{
    AddBackButton();
    AddTitle(170);
    // The text number serves twice, as the caption and as the hint of the button, and the id is
    // what OnMenuClick later switches on.
    auto add = [this](int32_t y, uint16_t id, uint16_t text) {
        auto* b = new TextButton(SYS_RECT::FromSize(9, y, 180, 30), id, Gui::Text(text), 7, int16_t(text), 0);
        AddControl(b);
        return b;
    };
    // Disabled under the same condition that makes LoadFromSlot refuse, so the button and the
    // action agree.
    add(60, 70, 174)->Enable(!Network());
    // In a network game just the host may save. The session pointer is followed only when
    // Network() is true, which already means that it is not null.
    add(100, 69, 175)->Enable(!Network() || g_session->IsNetHost());
    add(140, 71, 179);
    add(210, 72, 180);
    AddLabel(SYS_RECT::FromSize(9, 320, 180, 30), Gui::Text(207), 7, 2);
    c_.track = AddLabel(SYS_RECT::FromSize(9, 350, 150, 30), "-", 6, 2);
    c_.nextTrack = new TextButton(SYS_RECT::FromSize(159, 350, 30, 30), 105, ">", 7, 209, 0);
    AddControl(c_.nextTrack);
    // Must come after both track controls exist, since it replaces the placeholder text and sets
    // whether the button can be pressed.
    RefreshTrack();
}

void ControlPanel::RefreshTrack()
{
    const bool streamed = g_setupOptions.musicType == kStreamedMusic;
    if (c_.nextTrack) c_.nextTrack->Enable(streamed);
    char text[32];
    std::snprintf(text, sizeof text, "Track %d", int(g_setupOptions.currentTrack));
    SetLabelText(c_.track, streamed ? text : "-");
}

// Builds either list from a fresh read of the name file. The button id carries the slot: 75 + i to
// save, 85 + i to load, and OnMenuClick subtracts the same base. Each range has ten ids, so more
// than ten slots would run into the next one.
void ControlPanel::BuildSlotPage(bool save)
{
    names_.Read(NamesFile());
    AddBackButton();
    AddTitle(save ? 173 : 172);
    for (int i = 0; i < (save ? kSaveSlots : SlotNames::kSlots); ++i) {
        const SYS_RECT r = save ? SYS_RECT::FromSize(9, 60 + 26 * i, 180, 24) : SYS_RECT::FromSize(12, 60 + 26 * i, 170, 24);
        AddControl(new TextButton(r, uint16_t((save ? 75 : 85) + i), names_.Get(i), 6, -1, 0));
    }
}

bool ControlPanel::SaveToSlot(uint16_t slot)
{
    if (!g_session || slot >= SlotNames::kSlots) return false;
    // The whole table is read first because Write puts all of it back; without this the names of
    // the other slots would be replaced by whatever names_ last held.
    names_.Read(NamesFile());
    // A failed save keeps the old name beside the old file.
    if (!g_session->Save(slot)) return false;
    // The name shows the mission and the playing time. Tick 45000 gives 45000 / 36000 = 1 hour,
    // and the remaining 9000 / 600 = 15 minutes.
    const uint32_t tick = g_session->tick();
    const int32_t numbers[3] = {g_session->image.header.missionNumber, int32_t(tick / kTicksPerHour),
                                int32_t(tick % kTicksPerHour / kTicksPerMinute)};
    names_.Set(slot, FormatSlotName(Gui::Text(Network() ? 206 : 205), numbers, kNameLimit).c_str());
    // The game itself is saved by now, so false here means that just the name file failed.
    return names_.Write(NamesFile());
}

bool ControlPanel::LoadFromSlot(uint16_t slot)
{
    if (!g_session || Network() || slot >= SlotNames::kSlots) return false;
    return g_session->Load(slot);
}

void ControlPanel::BuildSettingsPage()
{
    AddBackButton();
    AddTitle(179);
    AddLabel(SYS_RECT::FromSize(9, 50, 180, 24), Gui::Text(181), 7, 2);
    AddControl(new TextButton(SYS_RECT::FromSize(9, 74, 34, 24), 96, Gui::Text(183), 7, 185, 0));
    // Starts without text; RefreshSettings at the end of this method fills it in, as it does for
    // the music button.
    c_.brightness = AddLabel(SYS_RECT::FromSize(43, 74, 112, 24), nullptr, 6, 2);
    AddControl(new TextButton(SYS_RECT::FromSize(155, 74, 34, 24), 97, Gui::Text(182), 7, 184, 0));
    c_.autosave = new SYS_GUI_TOGGLE();
    c_.autosave->Init(SYS_RECT::FromSize(9, 108, 180, 26), Gui::Text(203), 102, 7, g_setupOptions.autosave, 0);
    AddControl(c_.autosave);
    c_.scrolling = new SYS_GUI_TOGGLE();
    c_.scrolling->Init(SYS_RECT::FromSize(9, 134, 180, 26), Gui::Text(204), 103, 7, g_setupOptions.scrolling, 0);
    AddControl(c_.scrolling);
    auto slider = [this](int32_t y, uint16_t id, uint16_t caption, int16_t hint, int32_t value) {
        auto* s = new Slider(SYS_RECT::FromSize(9, y, 180, 40), id, nullptr, nullptr, Gui::Text(caption), 7);
        s->SetMaximum(kSliderMaximum);
        s->SetValue(SliderValue(value));
        s->hint = hint;
        AddControl(s);
        return s;
    };
    // The mouse speed is stored as the slider position itself, while the two volumes are divided
    // by the step first.
    slider(174, 98, 192, 193, g_setupOptions.mouseSpeed);
    slider(222, 99, 194, 195, g_setupOptions.soundVolume / kVolumeStep);
    c_.musicSlider = slider(270, 100, 196, 195, MusicVolume() / kVolumeStep);
    AddLabel(SYS_RECT::FromSize(9, 320, 180, 24), Gui::Text(197), 7, 2);
    c_.music = new TextButton(SYS_RECT::FromSize(9, 344, 180, 30), 101, "", 7, 198, 0);
    AddControl(c_.music);
    RefreshSettings();
}

// Brings the controls that depend on other settings up to date. The palette is clamped and the
// music type capped at 2 before they are added to a text number, so a bad stored value still picks
// a caption of the right group: type 7 shows text 201.
void ControlPanel::RefreshSettings()
{
    const int palette = std::clamp<int>(g_setupOptions.palette, 0, SetupOptions::kPaletteCount - 1);
    SetLabelText(c_.brightness, Gui::Text(uint32_t(186 + palette)));
    if (c_.music) c_.music->SetCaption(Gui::Text(uint32_t(199 + std::min<int>(g_setupOptions.musicType, 2))));
    // A knob being dragged keeps the value under the mouse until it is let go.
    if (c_.musicSlider && !(c_.musicSlider->flags & SYS_CTRL_LEFT_DOWN))
        c_.musicSlider->SetValue(SliderValue(MusicVolume() / kVolumeStep));
}

void ControlPanel::ChangeBrightness(int step)
{
    // Added as an int, so that stepping down from 0 gives -1 and is refused instead of wrapping to
    // 255. At either end the click changes and saves nothing.
    const int palette = int(g_setupOptions.palette) + step;
    if (palette < 0 || palette >= SetupOptions::kPaletteCount) return;
    g_setupOptions.palette = uint8_t(palette);
    if (links_.loadPalette) links_.loadPalette(g_setupOptions.palette);
    Update();
    if (links_.saveSettings) links_.saveSettings();
}

void ControlPanel::OnSettingsClick(uint16_t id)
{
    // Callbacks are optional, and calling an empty std::function would throw.
    auto run = [](const std::function<void()>& f) {
        if (f) f();
    };
    // Looks the slider up among the controls of the page by its id, which is also the id of the
    // click; 0 if the page has no such slider.
    auto sliderValue = [this](uint16_t sliderId) {
        for (SYS_GUI_CONTROL* c : Controls())
            if (auto* s = dynamic_cast<Slider*>(c); s && s->id == sliderId) return s->value;
        return int32_t(0);
    };
    switch (id) {
    case 96: ChangeBrightness(-1); break;
    case 97: ChangeBrightness(1); break;
    case 98:
        g_setupOptions.mouseSpeed = uint16_t(sliderValue(98));
        // Position 0 still gives a speed of 5, and position 20 gives 205.
        if (links_.mouse) links_.mouse->SetSpeed(uint16_t(g_setupOptions.mouseSpeed * 10 + 5));
        break;
    case 99:
        g_setupOptions.soundVolume = sliderValue(99) * kVolumeStep;
        run(links_.applyVolumes);
        run(links_.saveSettings);
        break;
    case 100:
        MusicVolume() = sliderValue(100) * kVolumeStep;
        run(links_.applyVolumes);
        run(links_.saveSettings);
        break;
    case 101:
        // The stop runs while musicType still names the old source, the start after it names the
        // new one. The click switches between off and streamed music, and MIDI goes to off.
        run(links_.stopMusic);
        g_setupOptions.musicType = g_setupOptions.musicType == 0 ? kStreamedMusic : 0;
        run(links_.startMusic);
        if (g_setupOptions.musicType != 0) {
            run(links_.musicFadeIn);
            run(links_.applyVolumes);
        }
        run(links_.applyVolumes);
        run(links_.saveSettings);
        // The new type may use the other volume setting, so the music slider has to be set again
        // along with the caption.
        RefreshSettings();
        break;
    case 102:
        g_setupOptions.autosave = !g_setupOptions.autosave;
        // The toggle was created from the setting, so flipping both keeps them equal.
        if (c_.autosave) c_.autosave->Toggle();
        run(links_.saveSettings);
        break;
    case 103:
        g_setupOptions.scrolling = !g_setupOptions.scrolling;
        if (c_.scrolling) c_.scrolling->Toggle();
        // PlayScreen::Scroll reads its own copy of this setting, which would otherwise stay at the
        // old value.
        if (g_playScreen) g_playScreen->links.scrolling = g_setupOptions.scrolling != 0;
        run(links_.saveSettings);
        break;
    default: break;
    }
}

// Returns 1 for an id it has dealt with, even if the action failed, and 0 for one it does not
// know.
int ControlPanel::OnMenuClick(uint16_t id)
{
    if (id >= 75 && id <= 84) {
        SaveToSlot(uint16_t(id - 75));
        ShowPage(kEmpty, 0);
        return 1;
    }
    if (id >= 85 && id <= 94) {
        // A failed load leaves the list open for another choice, whereas the save branch above
        // leaves the page in either case. After a load the message panel is closed too, as it was
        // opened on a message from before.
        if (LoadFromSlot(uint16_t(id - 85))) {
            ShowPage(kEmpty, 0);
            if (g_playScreen) g_playScreen->ShowMessagePanel(false, PlayScreen::kNone);
        }
        return 1;
    }
    switch (id) {
    case 69: ShowPage(kSave, 0); return 1;
    case 70: ShowPage(kLoad, 0); return 1;
    case 71: ShowPage(kSettings, 0); return 1;
    case 72: ShowPage(kQuit, 0); return 1;
    case 73:
        // PlayScreen::Tick returns 0 once this flag is set.
        if (g_playScreen) g_playScreen->closeFlag = 1;
        return 1;
    case 105:
        if (links_.nextTrack) links_.nextTrack();
        RefreshTrack();
        return 1;
    default: break;
    }
    if (id >= 96 && id <= 103) {
        OnSettingsClick(id);
        return 1;
    }
    return 0;
}

void ControlPanel::BuildQuitPage()
{
    AddBackButton();
    AddTitle(170);
    AddLabel(SYS_RECT::FromSize(9, 80, 180, 50), Gui::Text(176), 4, 2);
    AddControl(new TextButton(SYS_RECT::FromSize(9, 200, 180, 30), 73, Gui::Text(177), 7, 177, 0));
    // OnMenuClick has no case for 74 and answers 0, unlike 73 above, which ends the game screen.
    AddControl(new TextButton(SYS_RECT::FromSize(9, 240, 180, 30), 74, Gui::Text(178), 7, 178, 0));
}
