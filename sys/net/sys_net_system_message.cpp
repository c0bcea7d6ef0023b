/*
 * Turns a notice type into a fixed 56-byte record whose marker sets it apart from game data. Make
 * and NameOf look the type up in the same table, which also decides whether the two ids are passed
 * on.
 */
#include "sys/net/sys_net_system_message.h"

#include <cstring>

namespace {

struct NoticeRow {
    uint32_t type;
    const char* name;
    bool ids;  // the notice carries its two ids
};

constexpr NoticeRow kNotices[] = {
    {0x0003, "DPSYS-CREATEPLAYERORGROUP", false}, {0x0005, "DPSYS-DESTROYPLAYERORGROUP", true},
    {0x0007, "DPSYS-ADDPLAYERTOGROUP", true},     {0x0021, "DPSYS-DELETEPLAYERFROMGROUP", true},
    {0x0031, "DPSYS-SESSIONLOST", false},         {0x0101, "DPSYS-HOST", false},
    {0x0102, "DPSYS-SETPLAYERORGROUPDATA", false}, {0x0103, "DPSYS-SETPLAYERORGROUPNAME", false},
    {0x0104, "DPSYS-SETSESSIONDESC", false},      {0x0105, "DPSYS-ADDGROUPTOGROUP", true},
    {0x0106, "DPSYS-DELETEGROUPFROMGROUP", true}, {0x0107, "DPSYS-SECUREMESSAGE", false},
    {0x0108, "DPSYS-STARTSESSION", false},        {0x0109, "DPSYS-CHAT", false},
};

const NoticeRow* Find(uint32_t type)
{
    for (const NoticeRow& row : kNotices) {
        if (row.type == type) return &row;
    }
    return nullptr;
}

}  // namespace

const char* SYS_NET_SYSTEM_MESSAGE::NameOf(uint32_t type)
{
    const NoticeRow* row = Find(type);
    return row ? row->name : "INVALID_SYSTEM_MSG";
}

SYS_NET_SYSTEM_MESSAGE SYS_NET_SYSTEM_MESSAGE::Make(uint32_t type, uint32_t firstId, uint32_t secondId)
{
    SYS_NET_SYSTEM_MESSAGE m;
    // Clearing the whole record first makes ids that are not carried read as 0.
    std::memset(&m, 0, sizeof m);
    m.marker = kMarker;
    const NoticeRow* row = Find(type);
    m.type = row ? type : 0xFFFFFFFF;
    // At most 39 characters are copied, so the zero already in the last byte ends the name.
    std::strncpy(m.name, NameOf(type), sizeof m.name - 1);
    if (row && row->ids) {
        m.firstId = firstId;
        m.secondId = secondId;
    }
    return m;
}
