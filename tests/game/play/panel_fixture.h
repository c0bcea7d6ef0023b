/*
 * Builds a control panel for player 0 over a small set of placed houses and units, and gives tests
 * the means to drive it and read it back. SetUp goes from the world to the GUI resources, the
 * global statistics, the houses and units, and last the panel with its links. A test opens a page
 * with Show, sends events with Click, and then looks at single controls through Find or at the
 * whole page as text through Dump. What the panel asks of its surroundings ends up in calls and
 * speech, in the order it was asked.
 */
#pragma once
// The control panel over the test town: a workshop with orders, a school, a barracks, a
// storehouse, a unit shop and a soldier of player 0; the panel in a small screen with
// the play room's test font, sprites at every number the pages use, and recorded links.

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/play/control_panel.h"
#include "game/play/count_button.h"
#include "game/play/formation_view.h"
#include "game/play/icon_button.h"
#include "game/play/progress_bar.h"
#include "game/play/slider.h"
#include "game/play/text_button.h"
#include "game/play/ware_icon.h"
#include "game/shell/setup_options.h"
#include "sys/gui/sys_gui_label.h"
#include "sys/gui/sys_gui_picture.h"
#include "sys/gui/sys_gui_toggle.h"
#include "tests/game/play/play_world_fixture.h"
#include "world/players/player_stats.h"

// Compares player, code and the four arguments, so that tests can compare single commands or whole
// vectors of them with EXPECT_EQ.
inline bool operator==(const Command& a, const Command& b)
{
    return a.player == b.player && a.code == b.code && a.arg[0] == b.arg[0] && a.arg[1] == b.arg[1] &&
           a.arg[2] == b.arg[2] && a.arg[3] == b.arg[3];
}

class PanelWorld : public PlayWorld {
protected:
    static constexpr uint8_t kSchoolType = 13;
    static constexpr uint8_t kShopType = 18;

    void SetUp() override
    {
        PlayWorld::SetUp();
        gui.texts.Resize(400);
        // Sprites share colours every 50 numbers (49 gives 50, 50 gives 1 again), so a picture is
        // identified by its address in the list and not by its pixels. Sprite 48 gets no image
        // here.
        for (uint32_t n = 0; n < 600; ++n)
            if (n != 48) gui.SetSprite(n, 4, 4, uint8_t(1 + n % 50));
        g_setupOptions = SetupOptions{};
        // The statistics must be in place before the houses are, because placing a house sets
        // release flags in them. The global only borrows the pointer; this fixture owns the
        // object.
        stats = std::make_unique<PlayerStats>(2);
        g_playerStats = stats.get();
        workshop = Place(town::kWorkshopB, 10);
        // This changes the record of the house type and not the placed house, so it holds for
        // every house of kWorkshopB.
        HouseTypes::Edit(town::kWorkshopB)->outputs[1] = 17;
        school = Place(kSchoolType, 20);
        barracks = Place(town::kBarracks, 30);
        storehouse = Place(town::kStorehouse, 40);
        shop = Place(kShopType, 50);
        soldier = StandingUnit(14, 0, 5, 5);
        citizen = StandingUnit(1, 0, 8, 5);
        // Nothing is released until a test says so (placing houses released some).
        for (uint8_t p = 0; p < 2; ++p)
            std::fill(std::begin(stats->Get(p)->houseReleased), std::end(stats->Get(p)->houseReleased), 0);
        // The screen takes ownership in AddPanel, which is why the fixture keeps a plain pointer
        // and never deletes the panel.
        panelObject = new ControlPanel(SYS_RECT::FromSize(0, 0, 200, 448), 0);
        gui.screen.AddPanel(panelObject);
        ControlPanelLinks links;
        links.cursor = &cursor;
        links.mouse = &mouse;
        // Speech has a list of its own, apart from calls, so that Show can drop it without losing
        // the other recorded requests.
        links.playSpeech = [this](uint8_t type, uint8_t kind) { speech.push_back({type, kind}); };
        links.loadPalette = [this](uint8_t b) { calls.push_back("palette " + std::to_string(b)); };
        links.saveSettings = [this] { calls.push_back("save settings"); };
        links.applyVolumes = [this] { calls.push_back("volumes"); };
        links.stopMusic = [this] { calls.push_back("stop music"); };
        links.startMusic = [this] { calls.push_back("start music"); };
        links.musicFadeIn = [this] { calls.push_back("fade in"); };
        links.nextTrack = [this] { calls.push_back("next track"); };
        panelObject->SetLinks(links);
    }
    // The globals are put back here because they outlive the fixture; stats itself dies with the
    // fixture, so nothing may point to it afterwards.
    void TearDown() override
    {
        g_playerStats = nullptr;
        g_setupOptions = SetupOptions{};
        PlayWorld::TearDown();
    }

    ControlPanel& Cp() { return *panelObject; }
    // Opens a page and forgets the speech this caused, so a test sees only what its own later
    // events say. The calls list is left as it is.
    void Show(uint8_t page, uint16_t object = 0)
    {
        Cp().ShowPage(page, object);
        speech.clear();
    }
    // Hands the event straight to the panel by control id; no mouse position takes part in it.
    int Click(uint16_t id, uint32_t event = SYS_GUI_EVENT_CLICK, uint32_t modifiers = 0)
    {
        return Cp().HandleEvent(id, event, modifiers);
    }
    // Returns the first control that has both the id and the class T. A control with the right id
    // but another class is passed over, and nullptr means that there is no match.
    template <typename T>
    T* Find(uint16_t id)
    {
        for (SYS_GUI_CONTROL* c : Cp().Controls())
            if (c->id == id)
                if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    void Release(uint8_t player, uint8_t houseType) { stats->Get(player)->houseReleased[houseType] = 1; }

    // Sprite number of a picture of the list, or -1.
    int SpriteNumber(const SYS_BITMAP* b)
    {
        if (!b) return -1;
        for (uint32_t n = 0; n < 600; ++n)
            if (gui.sprites.Get(n) == b) return int(n);
        // A picture that exists but is not in the sprite list gives -2, which Dump prints as s-2,
        // while a missing picture gives -1 and is left out.
        return -2;
    }
    // One line per control: class, id, rectangle, enabled, picture, text and count.
    std::string Dump()
    {
        std::ostringstream out;
        for (SYS_GUI_CONTROL* c : Cp().Controls()) {
            std::string kind, text;
            int picture = -1;
            long count = -1;
            // The first cast that succeeds names the control, so a class must be tested before any
            // base class of it that is also in this chain. The commas keep each branch a single
            // statement. A count button that is both crossed and marked reads as count-x.
            if (auto* b = dynamic_cast<IconButton*>(c)) kind = "icon", picture = SpriteNumber(b->icon);
            else if (auto* t = dynamic_cast<TextButton*>(c)) kind = "button", text = t->caption;
            else if (auto* k = dynamic_cast<CountButton*>(c))
                kind = k->crossed ? "count-x" : k->marker ? "count-m" : "count", picture = SpriteNumber(k->icon),
                count = k->count;
            else if (auto* w = dynamic_cast<WareIcon*>(c)) kind = "ware", picture = SpriteNumber(w->image), count = w->count;
            else if (auto* p = dynamic_cast<ProgressBar*>(c)) kind = "bar", count = p->value;
            else if (auto* s = dynamic_cast<Slider*>(c)) kind = "slider", text = s->caption, count = s->value;
            else if (dynamic_cast<FormationView*>(c)) kind = "formation";
            else if (auto* l = dynamic_cast<SYS_GUI_LABEL*>(c)) kind = "label", text = l->Text() ? l->Text() : "";
            else if (auto* q = dynamic_cast<SYS_GUI_PICTURE*>(c)) kind = "picture", picture = SpriteNumber(q->Image());
            else if (auto* g = dynamic_cast<SYS_GUI_TOGGLE*>(c)) kind = g->IsChecked() ? "toggle-x" : "toggle", text = g->Caption();
            else kind = "?";
            const SYS_RECT& r = c->rect;
            // A disabled ware icon with id 7 at 10,20, 30 wide and 40 high, with sprite 5 and
            // count 3, reads: ware 7 10,20,30x40 off s5 #3.
            out << kind << " " << c->id << " " << r.left << "," << r.top << "," << r.Width() << "x" << r.Height()
                << (c->IsEnabled() ? "" : " off");
            if (picture != -1) out << " s" << picture;
            if (!text.empty()) out << " '" << text << "'";
            // Since -1 stands for no count, a control whose value really is -1 prints none either;
            // a count of 0 is printed.
            if (count != -1) out << " #" << count;
            if (c->hint > 0) out << " h" << c->hint;
            if (c->hotKey) out << " k" << int(c->hotKey);
            out << "\n";
        }
        return out.str();
    }

    // Constructing this also installs its sprite list and text library as the global ones, and its
    // destructor takes them out again.
    playtest::Gui gui{400, 500};
    std::unique_ptr<PlayerStats> stats;
    ControlPanel* panelObject = nullptr;  // owned by the screen
    std::vector<std::string> calls;
    uint16_t workshop = 0, school = 0, barracks = 0, storehouse = 0, shop = 0, soldier = 0, citizen = 0;
};
