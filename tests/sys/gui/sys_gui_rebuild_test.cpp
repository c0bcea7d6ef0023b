// Handlers that rebuild the page from inside the dispatch: the pass ends at once with 1,
// nothing freed is touched (the sanitizers watch), and the next pass works on the new page.
#include <gtest/gtest.h>

#include <functional>

#include "platform/input/key_codes.h"
#include "tests/sys/gui/gui_fixture.h"

namespace {

using platform::kKeyF1;

class UpdatingPanel : public SYS_GUI_PANEL {
public:
    void Update() override
    {
        if (onUpdate) onUpdate();
    }
    std::function<void()> onUpdate;
};

// A trigger is the way in which the dispatch calls out; an action is what the handler then frees
// while that dispatch is still running.
enum class Trigger { kClick, kHotKey, kCaptureRelease, kHover, kUpdate, kSubPanelEvent, kModalEvent };
enum class Action { kClosePage, kDeleteDispatchingPanel, kDeleteModalParent };

struct RebuildCase {
    Trigger trigger;
    Action action;
};

class GuiRebuild : public ::testing::Test {
protected:
    // Differs from the ids 1 to 7 of the old controls, so an event with it can only come from the
    // new page.
    static constexpr uint16_t kNewPage = 100;

    void BuildPage(bool with_modal)
    {
        screen_.Create(0, 0, 320, 200);
        AddRecordingControl(*screen_.root, Box(10, 10, 20, 20), 1, SYS_CTRL_REPEAT_LEFT);
        AddRecordingControl(*screen_.root, Box(100, 60, 20, 20), 2, 0, kKeyF1);
        AddRecordingControl(*screen_.root, Box(40, 10, 20, 20), 3, SYS_CTRL_REPEAT_LEFT | SYS_CTRL_CAPTURE);
        AddRecordingControl(*screen_.root, Box(200, 10, 20, 20), 4, SYS_CTRL_NOTIFY_HOVER);
        sub_ = new UpdatingPanel();
        sub_->Init(0, 100, 320, 200, 0);
        screen_.AddPanel(sub_);
        AddRecordingControl(*sub_, Box(10, 10, 20, 20), 5, SYS_CTRL_REPEAT_LEFT);
        modal_ = new SYS_GUI_PANEL();
        // Panel rectangles are in screen coordinates even when nested: the modal panel starts at
        // 100, 100 whatever its parent's origin, so its control covers 110 to 129 both ways and
        // the step at 115, 115 hits it.
        modal_->Init(100, 100, 200, 200, 0);
        sub_->AddPanel(modal_);
        AddRecordingControl(*modal_, Box(10, 10, 20, 20), 6, SYS_CTRL_REPEAT_LEFT);
        if (with_modal) screen_.modal = modal_;
    }

    // Covers the whole screen and reports hovering, so a pointer anywhere on it gives an event
    // once the new page is live.
    void AddNewPage() { AddRecordingControl(*screen_.root, Box(0, 0, 320, 200), kNewPage, SYS_CTRL_NOTIFY_HOVER); }

    void Rebuild(const RebuildCase& c)
    {
        switch (c.action) {
        case Action::kClosePage:
            screen_.root->DeletePanels();
            screen_.root->DeleteControls();
            break;
        case Action::kDeleteDispatchingPanel:
            // Which panel is busy dispatching depends on the trigger: the modal panel, the
            // sub-panel, or else the root.
            if (c.trigger == Trigger::kModalEvent) {
                sub_->DeletePanel(modal_);
            } else if (c.trigger == Trigger::kUpdate || c.trigger == Trigger::kSubPanelEvent) {
                screen_.DeletePanel(sub_);
            } else {
                screen_.DeleteRoot();
                // AddNewPage needs a root, so the screen is created again at once, with the old
                // root's dispatch still on the call stack.
                screen_.Create(0, 0, 320, 200);
            }
            break;
        // The modal panel goes along with its parent, without being named in the call.
        case Action::kDeleteModalParent: screen_.DeletePanel(sub_); break;
        }
        AddNewPage();
    }

    static GuiEvent TriggerEvent(Trigger trigger)
    {
        switch (trigger) {
        case Trigger::kClick: return {1, SYS_GUI_EVENT_CLICK};
        case Trigger::kHotKey: return {2, SYS_GUI_EVENT_HOTKEY};
        case Trigger::kCaptureRelease: return {3, SYS_GUI_EVENT_CLICK};
        case Trigger::kHover: return {4, SYS_GUI_EVENT_HOVER};
        case Trigger::kSubPanelEvent: return {5, SYS_GUI_EVENT_CLICK};
        case Trigger::kModalEvent: return {6, SYS_GUI_EVENT_CLICK};
        case Trigger::kUpdate: break;
        }
        return {0, 0};
    }

    // The steps before the one that fires, and the one that fires.
    static std::pair<std::vector<GuiStep>, GuiStep> Steps(Trigger trigger)
    {
        // The hot key is reported in the pass after the one that received it, and the capturing
        // control reports when the button is released, so these two need earlier steps. The point
        // 300, 190 lies on no old control, which keeps other events out.
        switch (trigger) {
        case Trigger::kClick: return {{}, {15, 15, kLeft}};
        case Trigger::kHotKey: return {{{300, 190, 0, {kKeyF1}}}, {300, 190}};
        case Trigger::kCaptureRelease: return {{{45, 15, kLeft}, {45, 15, kLeft}}, {45, 15}};
        case Trigger::kHover: return {{}, {205, 15}};
        case Trigger::kUpdate: return {{}, {300, 190}};
        case Trigger::kSubPanelEvent: return {{}, {15, 115, kLeft}};
        case Trigger::kModalEvent: return {{}, {115, 115, kLeft}};
        }
        return {};
    }

    RecordingScreen screen_;
    GuiInput input_{Box(0, 0, 320, 200)};
    UpdatingPanel* sub_ = nullptr;
    SYS_GUI_PANEL* modal_ = nullptr;
};

TEST_F(GuiRebuild, HandlersMayRebuildThePageFromAnyCallOutOfTheDispatch)
{
    std::vector<RebuildCase> cases;
    for (Trigger t : {Trigger::kClick, Trigger::kHotKey, Trigger::kCaptureRelease, Trigger::kHover, Trigger::kUpdate,
                      Trigger::kSubPanelEvent, Trigger::kModalEvent}) {
        cases.push_back({t, Action::kClosePage});
        cases.push_back({t, Action::kDeleteDispatchingPanel});
    }
    cases.push_back({Trigger::kModalEvent, Action::kDeleteModalParent});

    for (const RebuildCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "trigger " << static_cast<int>(c.trigger) << ", action "
                                        << static_cast<int>(c.action));
        const bool with_modal = c.trigger == Trigger::kModalEvent;
        BuildPage(with_modal);
        bool fired = false;
        const GuiEvent wanted = TriggerEvent(c.trigger);
        screen_.events.clear();
        screen_.onCommand = [&](const GuiEvent& e) {
            // The latch makes the rebuild happen once; the new page must be left alone when later
            // passes call this handler.
            if (!fired && e.id == wanted.id && e.code == wanted.code) {
                fired = true;
                Rebuild(c);
            }
            return 1;
        };
        if (c.trigger == Trigger::kUpdate) {
            // Rebuild deletes the panel and with it this very function object, so it has to be the
            // last thing the lambda does. What it uses, fired and c, lives in the test.
            sub_->onUpdate = [&] {
                if (fired) return;
                fired = true;
                Rebuild(c);
            };
        }

        auto [before, firing] = Steps(c.trigger);
        input_.Run(screen_, before);
        ASSERT_FALSE(fired);
        EXPECT_EQ(input_.Run(screen_, {firing}), std::vector<int>{1});
        EXPECT_TRUE(fired);
        if (with_modal) {
            EXPECT_EQ(screen_.modal, nullptr);
        }
        EXPECT_EQ(screen_.captured, nullptr);

        screen_.events.clear();
        // Only the new control may answer: an event with an old id would mean that the pass still
        // walked the deleted page.
        EXPECT_EQ(input_.Run(screen_, {{150, 50}}), std::vector<int>{1});
        EXPECT_EQ(screen_.events, (std::vector<GuiEvent>{{kNewPage, SYS_GUI_EVENT_HOVER}}));
        // The handler refers to locals of this round, so it is removed before they go out of
        // scope.
        screen_.onCommand = nullptr;
    }
}

TEST_F(GuiRebuild, ADeletedSubtreeLeavesNothingDanglingInTheScreen)
{
    BuildPage(true);
    // A capture held by a control two levels down.
    auto* deep = new SYS_GUI_PANEL();
    deep->Init(0, 0, 50, 50, 0);
    modal_->AddPanel(deep);
    RecordingControl* held = AddRecordingControl(*deep, Box(0, 0, 10, 10), 7);
    // With the modal panel set by BuildPage, three pointers of the screen now aim into the subtree
    // at different depths; deleting its top panel has to clear them all.
    screen_.captured = held;
    screen_.currentPanel = deep;

    screen_.DeletePanel(sub_);
    EXPECT_EQ(screen_.modal, nullptr);
    EXPECT_EQ(screen_.captured, nullptr);
    EXPECT_EQ(screen_.currentPanel, nullptr);
    EXPECT_TRUE(screen_.root->Panels().empty());
}

TEST_F(GuiRebuild, EveryDeleteAndCloseRaisesTheChangeCount)
{
    BuildPage(false);
    // The checks ask whether the count changed, not by how much.
    uint32_t before = SYS_GuiChangeCount();
    screen_.root->DeleteControl(screen_.root->Controls().front());
    EXPECT_NE(SYS_GuiChangeCount(), before);
    before = SYS_GuiChangeCount();
    sub_->Close();
    EXPECT_NE(SYS_GuiChangeCount(), before);
    // Something that is not a child is left alone.
    before = SYS_GuiChangeCount();
    // The stranger lives on the stack, so an attempt to delete it would free memory that was never
    // allocated.
    RecordingControl stranger;
    screen_.root->DeleteControl(&stranger);
    EXPECT_EQ(SYS_GuiChangeCount(), before);
}

}  // namespace
