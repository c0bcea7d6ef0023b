#pragma once
// What the play screen asks of the message panel it opens over the bottom of the map view.

#include <cstdint>

#include "sys/gui/sys_gui_panel.h"

class MessagePanelLink : public SYS_GUI_PANEL {
public:
    // Shows the message of a log slot (65535: a new chat message).
    virtual void Build(uint16_t slot) = 0;
    // The typed chat text; null or empty when there is none.
    virtual const char* EntryText() const = 0;
    // The six recipient flags of a chat message.
    virtual const uint32_t* Recipients() const = 0;
    virtual void RefreshPlayers() = 0;
};
