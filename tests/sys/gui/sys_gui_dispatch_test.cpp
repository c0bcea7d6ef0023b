// Scripted mouse and keyboard states, one poll per pass, and the exact events they give.
#include <gtest/gtest.h>

#include "platform/input/key_codes.h"
#include "tests/sys/gui/gui_fixture.h"

namespace {

using platform::kKeyF1;
using platform::kKeyLeftAlt;
using platform::kKeyLeftCtrl;
using platform::kKeyLeftShift;

// The steps below aim at (15, 15) for this box, (45, 15) for kB and (105, 105) for kFar; (200,
// 150) and (300, 190) lie outside all three.
const SYS_RECT kA = Box(10, 10, 20, 20);
const SYS_RECT kB = Box(40, 10, 20, 20);
const SYS_RECT kFar = Box(100, 100, 20, 20);

// What AddRecordingControl needs for one control; the flags are added to those that Init sets.
struct ControlSpec {
    uint16_t id;
    SYS_RECT rect;
    uint16_t flags = 0;
    uint8_t hotKey = 0;
};

// One row of the table: the controls in the order they are added, one step per pass, the events of
// the whole run, and one HandleInput result per step.
struct DispatchCase {
    const char* name;
    std::vector<ControlSpec> controls;
    std::vector<GuiStep> steps;
    std::vector<GuiEvent> events;
    std::vector<int> results;
};

// The input lives as long as the test, so a button held at the end of one Run is still the
// previous state when the next Run starts.
class GuiDispatch : public ::testing::Test {
protected:
    void SetUp() override { screen_.Create(0, 0, 320, 200); }

    RecordingScreen screen_;
    GuiInput input_{Box(0, 0, 320, 200)};
};

// The codes in the expected events are 1 for a left click, 3 for right, 5 for middle, 7 for hover,
// 8 for leaving and 9 for a hot key. An event written without modifiers expects 0 there, so a
// stray Shift would fail the case.
TEST_F(GuiDispatch, InputSequencesGiveTheirEvents)
{
    // In the first case the mouse moves in (result 0), presses (0) and releases (1, with event {1,
    // 1}). A result of 1 does not need an event: in the capture case all four passes give 1 while
    // only the release, outside the control, sends one, and a hot key gives 1 on its press though
    // its event comes on the release. Where two controls share a box, the one added first gets the
    // press.
    const DispatchCase cases[] = {
        {"press and release click once", {{1, kA}}, {{15, 15}, {15, 15, kLeft}, {15, 15}}, {{1, 1}}, {0, 0, 1}},
        {"the press is taken from later controls",
         {{1, kA}, {2, kA, SYS_CTRL_REPEAT_LEFT}},
         {{15, 15, kLeft}, {15, 15}},
         {{1, 1}},
         {0, 1}},
        {"press, slide off, release: nothing", {{1, kA}}, {{15, 15, kLeft}, {100, 100, kLeft}, {100, 100}}, {}, {0, 0, 0}},
        {"press on one, release on another: the second clicks",
         {{1, kA}, {2, kB}},
         {{15, 15, kLeft}, {45, 15, kLeft}, {45, 15}},
         {{2, 1}},
         {0, 0, 1}},
        {"repeat left held three polls",
         {{1, kA, SYS_CTRL_REPEAT_LEFT}},
         {{15, 15, kLeft}, {15, 15, kLeft}, {15, 15, kLeft}, {15, 15}},
         {{1, 1}, {1, 1}, {1, 1}},
         {1, 1, 1, 0}},
        {"right click on release", {{1, kA}}, {{15, 15, kRight}, {15, 15, kRight}, {15, 15}}, {{1, 3}}, {0, 0, 1}},
        {"right repeat", {{1, kA, SYS_CTRL_REPEAT_OTHER}}, {{15, 15, kRight}, {15, 15, kRight}, {15, 15}},
         {{1, 3}, {1, 3}}, {1, 1, 0}},
        {"middle click on release", {{1, kA}}, {{15, 15, kMiddle}, {15, 15}}, {{1, 5}}, {0, 1}},
        {"middle repeat", {{1, kA, SYS_CTRL_REPEAT_OTHER}}, {{15, 15, kMiddle}, {15, 15, kMiddle}, {15, 15}},
         {{1, 5}, {1, 5}}, {1, 1, 0}},
        {"capture: only the release clicks, nothing else gets input",
         {{1, kA, SYS_CTRL_REPEAT_LEFT | SYS_CTRL_CAPTURE}, {2, kFar, SYS_CTRL_NOTIFY_HOVER}},
         {{15, 15, kLeft}, {105, 105, kLeft}, {300, 190, kLeft}, {105, 105}},
         {{1, 1}},
         {1, 1, 1, 1}},
        {"hot key F1 sends on release with the modifiers of the press",
         {{1, kFar, 0, kKeyF1}},
         {{15, 15, 0, {kKeyF1, kKeyLeftShift}}, {15, 15, 0, {kKeyF1}}, {15, 15}},
         {{1, 9, SYS_MOD_SHIFT}},
         {1, 0, 1}},
        {"hot key on press sends on the press only",
         {{1, kFar, SYS_CTRL_HOTKEY_ON_PRESS, kKeyF1}},
         {{15, 15, 0, {kKeyF1, kKeyLeftShift}}, {15, 15, 0, {kKeyF1}}, {15, 15}},
         {{1, 9, SYS_MOD_SHIFT}},
         {1, 0, 0}},
        {"a held hot key keeps the control's mouse out",
         {{1, kA, 0, kKeyF1}},
         {{15, 15, kLeft, {kKeyF1}}, {15, 15, 0, {kKeyF1}}, {15, 15}},
         {{1, 9}},
         {1, 0, 1}},
        {"hover on every poll, one leave",
         {{1, kA, SYS_CTRL_NOTIFY_HOVER}},
         {{15, 15}, {16, 16}, {17, 17}, {100, 100}, {100, 100}},
         {{1, 7}, {1, 7}, {1, 7}, {1, 8}},
         {1, 1, 1, 1, 0}},
        {"no hover after a handled event of the pass",
         {{1, kA, SYS_CTRL_REPEAT_LEFT}, {2, kA, SYS_CTRL_NOTIFY_HOVER}},
         {{15, 15}, {15, 15, kLeft}, {15, 15}},
         {{2, 7}, {1, 1}, {2, 7}},
         {1, 1, 1}},
        {"modifiers are the keyboard's at the event",
         {{1, kA}},
         {{15, 15, kLeft, {kKeyLeftShift}}, {15, 15, 0, {kKeyLeftCtrl, kKeyLeftAlt}}},
         {{1, 1, SYS_MOD_CTRL | SYS_MOD_ALT}},
         {0, 1}},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Case after case puts a control 1 on the root, so each starts from a newly created
        // screen. The recorded events are the fixture's own and are cleared apart.
        screen_.Create(0, 0, 320, 200);
        screen_.events.clear();
        for (const ControlSpec& wanted : c.controls) AddRecordingControl(*screen_.root, wanted.rect, wanted.id, wanted.flags, wanted.hotKey);
        // The run has to come before the check of the events, which it fills.
        EXPECT_EQ(input_.Run(screen_, c.steps), c.results);
        EXPECT_EQ(screen_.events, c.events);
        // Whatever a case left held is let go before the next one.
        input_.Run(screen_, {{200, 150}, {200, 150}});
    }
}

TEST_F(GuiDispatch, APressIsDrawnAndTakenAndForgottenWhenTheMouseLeaves)
{
    RecordingControl* a = AddRecordingControl(*screen_.root, kA, 1);
    RecordingControl* later = AddRecordingControl(*screen_.root, kB, 2);
    // Starts both from no flags at all, so that those seen below can only come from the passes.
    a->flags = later->flags = 0;

    input_.Run(screen_, {{15, 15, kLeft}});
    EXPECT_TRUE(a->flags & SYS_CTRL_LEFT_DOWN);
    EXPECT_TRUE(a->flags & SYS_CTRL_DIRTY);
    // The control has used the press up: the mouse state no longer shows it to whatever is asked
    // later in the pass.
    EXPECT_EQ(input_.Mouse()->left, 0u);

    // Cleared so that the check below proves that leaving marks the control for drawing again.
    a->flags &= static_cast<uint16_t>(~SYS_CTRL_DIRTY);
    // The button is still held here; moving off is enough to forget the press.
    input_.Run(screen_, {{100, 100, kLeft}});
    EXPECT_FALSE(a->flags & (SYS_CTRL_LEFT_DOWN | SYS_CTRL_HOVER));
    EXPECT_TRUE(a->flags & SYS_CTRL_DIRTY);
}

TEST_F(GuiDispatch, CaptureDragsWhereverTheMouseIsAndDeletingItEndsIt)
{
    RecordingControl* dragged =
        AddRecordingControl(*screen_.root, kA, 1, SYS_CTRL_REPEAT_LEFT | SYS_CTRL_CAPTURE);
    // Lies under (105, 105) and repeats on a held button, so it would send an event in the second
    // pass if the capture let input through.
    RecordingControl* other = AddRecordingControl(*screen_.root, kFar, 2, SYS_CTRL_REPEAT_LEFT);
    input_.Run(screen_, {{15, 15, kLeft}, {105, 105, kLeft}, {300, 190, kLeft}});
    EXPECT_EQ(screen_.captured, dragged);
    // Three passes give two drags: the pass of the press starts the capture, and the later ones
    // report the mouse position, inside the control or not.
    EXPECT_EQ(dragged->drags, (std::vector<std::pair<int32_t, int32_t>>{{105, 105}, {300, 190}}));
    EXPECT_TRUE(dragged->flags & SYS_CTRL_LEFT_DOWN);
    EXPECT_TRUE(screen_.events.empty());

    // The release is far outside the control, yet it ends the capture and sends the click.
    input_.Run(screen_, {{300, 190}});
    EXPECT_EQ(screen_.captured, nullptr);
    EXPECT_FALSE(dragged->flags & SYS_CTRL_LEFT_DOWN);
    EXPECT_EQ(screen_.events, (std::vector<GuiEvent>{{1, 1}}));

    // A second capture ends with the control.
    screen_.events.clear();
    input_.Run(screen_, {{15, 15, kLeft}});
    ASSERT_EQ(screen_.captured, dragged);
    screen_.DeleteControl(dragged);
    EXPECT_EQ(screen_.captured, nullptr);
    // The button is still held from the capture. With the capturing control gone, the other
    // control gets it and repeats at once.
    input_.Run(screen_, {{105, 105, kLeft}});
    EXPECT_EQ(screen_.events, (std::vector<GuiEvent>{{2, 1}}));
    // It has no capture flag, so a held button sends events but never drags it.
    EXPECT_EQ(other->drags.size(), 0u);
}

// Two controls share one key, which shows both how a press is marked and that it goes to one
// control per pass.
TEST_F(GuiDispatch, AHotKeyIsDrawnAsAPressAndTakesThePass)
{
    RecordingControl* first = AddRecordingControl(*screen_.root, kFar, 1, 0, kKeyF1);
    RecordingControl* second = AddRecordingControl(*screen_.root, kFar, 2, 0, kKeyF1);
    EXPECT_EQ(input_.Run(screen_, {{15, 15, 0, {kKeyF1}}}), std::vector<int>{1});
    // A held hot key sets both mouse button flags beside its own, so the test asks for all three
    // together.
    constexpr uint16_t kPressed = SYS_CTRL_HOTKEY_DOWN | SYS_CTRL_LEFT_DOWN | SYS_CTRL_RIGHT_DOWN;
    EXPECT_EQ(first->flags & kPressed, kPressed);
    // At most one hot key per pass: the second control takes it on the next one.
    EXPECT_EQ(second->flags & kPressed, 0);
    // The key is still down and the first control already holds it, so this pass reaches the
    // second.
    input_.Run(screen_, {{15, 15, 0, {kKeyF1}}});
    EXPECT_EQ(second->flags & kPressed, kPressed);
    input_.Run(screen_, {{15, 15}});
    EXPECT_EQ(first->flags & kPressed, 0);
    // The release pass ends with the first control's event; the second control sends none in that
    // pass.
    EXPECT_EQ(screen_.events, (std::vector<GuiEvent>{{1, 9}}));
}

// Each control here has a reason to stay silent, disabled or without input, while its flags or hot
// key would otherwise give events.
TEST_F(GuiDispatch, ControlsWithoutInputOnlyShowTheirHints)
{
    RecordingControl* disabled = AddRecordingControl(*screen_.root, kA, 1, SYS_CTRL_REPEAT_LEFT | SYS_CTRL_NOTIFY_HOVER, kKeyF1);
    disabled->hint = 77;
    // Disabled after its flags, hot key and hint are set, so the silence comes from this call and
    // not from a missing flag.
    disabled->Enable(0);
    RecordingControl* label = AddRecordingControl(*screen_.root, kB, 2, SYS_CTRL_NO_INPUT | SYS_CTRL_REPEAT_LEFT);
    label->hint = 78;
    // Gets no hint, so pointing at it must read the same as pointing at nothing.
    RecordingControl* silent = AddRecordingControl(*screen_.root, kFar, 3, SYS_CTRL_NO_INPUT);

    // The hint expected after one pass with the mouse at that place; -1 means none.
    struct HintCase {
        GuiStep step;
        int16_t hint;
    } cases[] = {
        {{15, 15, kLeft, {kKeyF1}}, 77},
        {{45, 15, kLeft}, 78},
        {{105, 105, kLeft}, -1},
        {{200, 150}, -1},
    };
    for (const HintCase& c : cases) {
        input_.Run(screen_, {c.step});
        // The x of the step names the failing case, as no two share it.
        EXPECT_EQ(screen_.hint, c.hint) << c.step.x;
    }
    EXPECT_TRUE(screen_.events.empty());
    EXPECT_EQ(disabled->flags & (SYS_CTRL_HOTKEY_DOWN | SYS_CTRL_HOVER), 0);
    (void)silent;
}

TEST_F(GuiDispatch, AModalPanelGetsInputFirstAndTurnsTheRootsHotKeysOff)
{
    RecordingControl* under = AddRecordingControl(*screen_.root, kA, 1, SYS_CTRL_REPEAT_LEFT);
    RecordingControl* hot = AddRecordingControl(*screen_.root, kFar, 3, 0, kKeyF1);
    auto* modal = new SYS_GUI_PANEL();
    // Covers the same corner of the screen as the root's control at kA, so (15, 15) falls on a
    // control of each.
    modal->Init(0, 0, 100, 100, 0);
    screen_.AddPanel(modal);
    AddRecordingControl(*modal, kA, 2, SYS_CTRL_REPEAT_LEFT);
    screen_.modal = modal;

    // The first two steps click where both controls lie, and only the modal panel's answers. The
    // last two press and release F1 away from both, and the root's hot key must stay silent.
    input_.Run(screen_, {{15, 15, kLeft}, {15, 15}, {200, 150, 0, {kKeyF1}}, {200, 150}});
    EXPECT_EQ(screen_.events, (std::vector<GuiEvent>{{2, 1}}));
    EXPECT_EQ(hot->flags & SYS_CTRL_HOTKEY_DOWN, 0);

    // The panel stays on the screen and only stops being modal. The same press now goes to the
    // root's control, and F1 works again.
    screen_.modal = nullptr;
    screen_.events.clear();
    input_.Run(screen_, {{15, 15, kLeft}, {200, 150, 0, {kKeyF1}}, {200, 150}});
    EXPECT_EQ(screen_.events, (std::vector<GuiEvent>{{1, 1}, {3, 9}}));
    (void)under;
}

// Passes what it is asked on, and says so.
class RelayPanel : public SYS_GUI_PANEL {
public:
    // The log is held by reference and must outlive every event that reaches the panel.
    explicit RelayPanel(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    int HandleEvent(uint16_t control_id, uint32_t code, uint32_t modifiers) override
    {
        // The name is logged before the event is passed on, so the log lists the panels in the
        // order the event climbs.
        log_.push_back(name_);
        return SYS_GUI_PANEL::HandleEvent(control_id, code, modifiers);
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST_F(GuiDispatch, UnhandledEventsClimbThroughTheParentsToTheScreen)
{
    std::vector<std::string> log;
    auto* outer = new RelayPanel(log, "outer");
    outer->Init(0, 0, 200, 200, 0);
    auto* inner = new RelayPanel(log, "inner");
    inner->Init(50, 50, 150, 150, 0);
    screen_.AddPanel(outer);
    outer->AddPanel(inner);
    // In the inner panel's coordinates: (60, 60) on the screen.
    AddRecordingControl(*inner, Box(10, 10, 20, 20), 5, SYS_CTRL_REPEAT_LEFT);

    // (65, 65) is 5 pixels inside the control. It repeats on the press, so the one event comes
    // from the first step and the release adds none.
    input_.Run(screen_, {{65, 65, kLeft}, {65, 65}});
    // Each panel appears once, the innermost first, before the screen records the event.
    EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer"}));
    EXPECT_EQ(screen_.events, (std::vector<GuiEvent>{{5, 1}}));

    // A detached panel drops what no one handles.
    SYS_GUI_PANEL detached;
    // With no parent and no screen the climb ends at once, and the result is 0, not handled.
    detached.Init(0, 0, 10, 10, 0);
    EXPECT_EQ(detached.HandleEvent(1, 1, 0), 0);
    EXPECT_EQ(detached.OwnerScreen(), nullptr);
}

}  // namespace
