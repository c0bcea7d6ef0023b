/*
 * Keeps the element records in one static array whose packed bytes are also the file format, so
 * loading and saving are plain copies. Loading then repairs frame counts and after-cut ids. Growth
 * has no field of its own for the successor: an element grows into the next id.
 */
#include "world/map/map_element_table.h"

#include <cstring>
#include <vector>

#include "sys/sys_file.h"

MapElement MapElementTable::elements_[MapElementTable::kElements];

static void ResetElement(MapElement& e)
{
    std::memset(static_cast<void*>(&e), 0, sizeof(e));
    // Zero is a valid element id, so the cleared field needs the none value.
    e.animation.Reset();
    e.afterCut = MapElementTable::kNone;
}

void MapElementTable::StaticInit()
{
    for (MapElement& e : elements_) ResetElement(e);
}

int MapElementTable::ReadBytes(const uint8_t* data, size_t size)
{
    // Short input replaces only the front of the table; the rest keeps its earlier contents and
    // the result is 0.
    std::memcpy(static_cast<void*>(elements_), data, size < kFileSize ? size : kFileSize);
    for (MapElement& e : elements_) {
        e.animation.ClampFrameCount();
        if (e.afterCut >= kElements) e.afterCut = kNone;
    }
    return size >= kFileSize ? 1 : 0;
}

void MapElementTable::WriteBytes(uint8_t* out)
{
    std::memcpy(out, static_cast<const void*>(elements_), kFileSize);
}

uint8_t MapElementTable::NextGrowth(uint8_t id)
{
    // A chain ends where the next id has no picture or lies past the table.
    const uint32_t next = uint32_t(id) + 1;
    // Id 253 is the last: its successor 254 lies past the table.
    if (id >= kElements || next >= kElements) return kNone;
    if (elements_[next].animation.frames[0] == Animation::kNoFrame) return kNone;
    return uint8_t(next);
}

uint8_t MapElementTable::AfterCut(uint8_t id)
{
    if (id >= kElements) return kNone;
    const uint8_t after = elements_[id].afterCut;
    return after < kElements ? after : kNone;
}

int MapElementTable::Read(SYS_FILE& file)
{
    std::vector<uint8_t> bytes(kFileSize);
    file.Read(bytes.data(), uint32_t(bytes.size()));
    return ReadBytes(bytes.data(), file.LastReadCount());
}

int MapElementTable::Write(SYS_FILE& file)
{
    std::vector<uint8_t> bytes(kFileSize);
    WriteBytes(bytes.data());
    return file.Write(bytes.data(), uint32_t(bytes.size())) ? 1 : 0;
}
