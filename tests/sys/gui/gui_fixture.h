#pragma once
// A screen that records the events that reach it, controls that record their drawing and
// dragging, and the real input system over scripted input, polled once per pass.

#include <functional>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "platform/input/scripted_input.h"
#include "sys/gui/sys_gui_control.h"
#include "sys/gui/sys_gui_panel.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_input.h"
#include "sys/sys_keyboard.h"
#include "sys/sys_mouse.h"

struct GuiEvent {
    uint16_t id;
    uint32_t code;
    uint32_t modifiers = 0;
    bool operator==(const GuiEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const GuiEvent& e)
{
    return out << "{" << e.id << ", " << e.code << ", 0x" << std::hex << e.modifiers << std::dec << "}";
}

class RecordingScreen : public SYS_GUI_SCREEN {
public:
    int HandleCommand(uint16_t control_id, uint32_t code, uint32_t modifiers) override
    {
        const GuiEvent event{control_id, code, modifiers};
        events.push_back(event);
        return onCommand ? onCommand(event) : answer;
    }

    std::vector<GuiEvent> events;
    int answer = 1;
    // Runs in place of the answer; handlers may rebuild the page from here.
    std::function<int(const GuiEvent&)> onCommand;
};

class RecordingControl : public SYS_GUI_CONTROL {
public:
    void Draw(SYS_SURFACE&) override { ++draws; }
    int Drag(int32_t x, int32_t y) override
    {
        drags.emplace_back(x, y);
        return 1;
    }

    int draws = 0;
    std::vector<std::pair<int32_t, int32_t>> drags;
};

inline RecordingControl* AddRecordingControl(SYS_GUI_PANEL& panel, const SYS_RECT& rect, uint16_t id,
                                             uint16_t extra_flags = 0, uint8_t hot_key = 0)
{
    auto* control = new RecordingControl();
    control->Init(rect, id, 0, -1);
    control->flags = static_cast<uint16_t>(control->flags | extra_flags);
    control->hotKey = hot_key;
    panel.AddControl(control);
    return control;
}

// One scripted state: where the mouse is, which buttons and keys are down.
struct GuiStep {
    int32_t x;
    int32_t y;
    uint8_t buttons = 0;  // 1 left, 2 right, 4 middle
    std::vector<uint8_t> keys = {};
};
inline constexpr uint8_t kLeft = 1;
inline constexpr uint8_t kRight = 2;
inline constexpr uint8_t kMiddle = 4;

class GuiInput {
public:
    explicit GuiInput(const SYS_RECT& screen)
    {
        auto owned = std::make_unique<platform::ScriptedInput>();
        script_ = owned.get();
        input_.Create(std::move(owned), screen, nullptr);
    }

    void Queue(const GuiStep& step)
    {
        platform::ScriptedInput::Frame frame;
        frame.aim = true;
        frame.aim_x = step.x;
        frame.aim_y = step.y;
        frame.buttons = {static_cast<uint8_t>(step.buttons & kLeft ? 0x80 : 0),
                         static_cast<uint8_t>(step.buttons & kRight ? 0x80 : 0),
                         static_cast<uint8_t>(step.buttons & kMiddle ? 0x80 : 0)};
        for (uint8_t key : step.keys) frame.keys[key] = 0x80;
        script_->Push(frame);
    }

    // Polls one queued state and runs one dispatch pass.
    int Pass(SYS_GUI_SCREEN& screen)
    {
        input_.Poll();
        return screen.HandleInput(Mouse(), Keyboard());
    }

    // Queues the steps and runs a pass for each; the results in order.
    std::vector<int> Run(SYS_GUI_SCREEN& screen, const std::vector<GuiStep>& steps)
    {
        std::vector<int> results;
        for (const GuiStep& step : steps) {
            Queue(step);
            results.push_back(Pass(screen));
        }
        return results;
    }

    SYS_MOUSE* Mouse() const { return input_.Mouse(); }
    SYS_KEYBOARD* Keyboard() const { return input_.Keyboard(); }

private:
    SYS_INPUT input_;
    platform::ScriptedInput* script_ = nullptr;
};

inline SYS_RECT Box(int32_t x, int32_t y, int32_t w, int32_t h) { return SYS_RECT::FromSize(x, y, w, h); }
