/*
 * Holds one sound definition: a fixed head, a name on the heap that the record owns, and twelve
 * places for linked ids. New names go through TakeNameCopy, which releases the old text only once
 * the copy exists. A stored record is the head, the links and then the name as a string, and Read
 * takes them in the order Write puts them out.
 */
#include "sys/sound/sys_sound_def.h"

#include <algorithm>
#include <cstring>

#include "sys/byte_io.h"
#include "sys/sys_file.h"
#include "sys/sys_memory.h"

void ClearSoundDefHead(SoundDefHead& head)
{
    head = SoundDefHead{};
    head.volume = 100;
    head.sample = kNoSample;
}

int32_t SoundAttenuation(SoundDefHead& head)
{
    const int32_t stored = head.volume;
    const int32_t v = std::clamp<int32_t>(stored, 0, 100);
    // v was taken before this store, so the call still returns -4000 for 0. A negative volume is
    // stored as 1 too. A volume of 50 gives -(50 * 50 * 2) / 5 = -1000.
    if (v == 0) head.volume = 1;
    // Integer form of -(100 - v)^2 / 2.5, so every machine gets the same level.
    return -((100 - v) * (100 - v) * 2) / 5;
}

void SYS_SOUND_DEF::Reset()
{
    name = nullptr;
    // Zero is an ordinary id, so places left at 0 would count as links.
    std::fill(std::begin(links), std::end(links), kFreeLink);
    Clear();
}

void SYS_SOUND_DEF::Free()
{
    SYS_MemFree(name);
    Reset();
}

void SYS_SOUND_DEF::SetSample(uint16_t index, const SoundSampleInfo& info)
{
    head.sample = index;
    head.frequency = info.frequency;
}

void SYS_SOUND_DEF::InitSample(uint16_t index, const SoundSampleInfo& info)
{
    Free();
    SetSample(index, info);
}

void SYS_SOUND_DEF::TakeNameCopy(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(SYS_MemAlloc(static_cast<uint32_t>(length + 1)));
    // Without memory the old name stays. Copying before freeing also lets text point into the
    // current name.
    if (!copy) return;
    std::memcpy(copy, text, length + 1);
    SYS_MemFree(name);
    name = copy;
}

void SYS_SOUND_DEF::SetName(const char* text)
{
    if (text && *text) TakeNameCopy(text);
}

int SYS_SOUND_DEF::AddLink(uint16_t id)
{
    // Refuses duplicates, and kFreeLink as well: a free place matches it here, and a full list has
    // no room below.
    if (HasLink(id)) return 0;
    for (uint16_t& link : links) {
        if (link != kFreeLink) continue;
        link = id;
        return 1;
    }
    return 0;
}

void SYS_SOUND_DEF::RemoveLink(uint16_t id)
{
    for (uint16_t& link : links) {
        if (link != id) continue;
        // Leaves a gap that the next AddLink fills, so the order of links says nothing about their
        // age.
        link = kFreeLink;
        return;
    }
}

int SYS_SOUND_DEF::HasLink(uint16_t id) const
{
    return std::find(std::begin(links), std::end(links), id) != std::end(links) ? 1 : 0;
}

int SYS_SOUND_DEF::AnyLink() const
{
    return std::any_of(std::begin(links), std::end(links), [](uint16_t l) { return l != kFreeLink; }) ? 1 : 0;
}

void SYS_SOUND_DEF::CopyFrom(const SYS_SOUND_DEF& other)
{
    // Free would destroy the name before it could be copied from itself.
    if (&other == this) return;
    Free();
    head = other.head;
    if (other.name) TakeNameCopy(other.name);
    std::copy(std::begin(other.links), std::end(other.links), std::begin(links));
}

void SYS_SOUND_DEF::CopyTo(SYS_SOUND_DEF& other) const
{
    if (&other == this) return;
    other.head = head;
    if (name) other.TakeNameCopy(name);
    std::copy(std::begin(links), std::end(links), std::begin(other.links));
}

int SYS_SOUND_DEF::Read(SYS_FILE& file)
{
    uint8_t fixed[kStoredFixedSize];
    if (!file.ReadExact(fixed, sizeof fixed)) return 0;
    ByteReader in(fixed, sizeof fixed);
    SoundDefHead read{};
    in.Record(read);
    uint16_t read_links[kLinkCount];
    for (uint16_t& link : read_links) link = in.U16();
    char text[kNameCapacity];
    if (!in.ok() || !file.ReadString(text, sizeof text)) return 0;
    // The record changes only after head, links and name have all been read, so a failed Read
    // keeps the old definition. Reload frees first and ends up empty instead.
    head = read;
    std::copy(std::begin(read_links), std::end(read_links), std::begin(links));
    // Even an empty name becomes a copy of its own.
    TakeNameCopy(text);
    return 1;
}

int SYS_SOUND_DEF::Reload(SYS_FILE& file)
{
    Free();
    return Read(file);
}

int SYS_SOUND_DEF::Write(SYS_FILE& file) const
{
    ByteWriter out;
    out.Record(head);
    for (uint16_t link : links) out.U16(link);
    // A missing name is stored as one space, and reading it back gives that space, not null.
    out.CString(name ? name : " ");
    return file.Write(out.bytes().data(), static_cast<uint32_t>(out.bytes().size()));
}
