#pragma once
// One sound effect's definition: frequency and volume with optional random variation,
// looping, its sample's index, a name and up to 12 linked ids. The sound system's bank
// keeps the stored head of these records in its pool.

#include <cstddef>
#include <cstdint>

class SYS_FILE;

#pragma pack(push, 1)
// The first 26 bytes of the stored record; also the sound system's pool record.
struct SoundDefHead {
    uint32_t frequency;       // Hz, taken from the sample
    int32_t volume;           // percent, 100 = full
    uint32_t varyFrequency;
    uint32_t varyVolume;
    uint16_t frequencyRange;  // plus or minus
    uint16_t volumeRange;
    uint32_t loop;
    uint16_t sample;          // kNoSample none
};
#pragma pack(pop)
static_assert(sizeof(SoundDefHead) == 26);
static_assert(offsetof(SoundDefHead, volume) == 4);
static_assert(offsetof(SoundDefHead, varyFrequency) == 8);
static_assert(offsetof(SoundDefHead, varyVolume) == 12);
static_assert(offsetof(SoundDefHead, frequencyRange) == 16);
static_assert(offsetof(SoundDefHead, volumeRange) == 18);
static_assert(offsetof(SoundDefHead, loop) == 20);
static_assert(offsetof(SoundDefHead, sample) == 24);

inline constexpr uint16_t kNoSample = 0xFFFF;

// Volume 100, no sample, everything else 0.
void ClearSoundDefHead(SoundDefHead& head);
// The volume as a level in hundredths of a decibel, 0 (full) down to -4000; the percent is
// taken as 0..100. A volume of 0 is stored as 1 afterwards (the level is still that of 0).
int32_t SoundAttenuation(SoundDefHead& head);

// What a sample gives its definitions.
struct SoundSampleInfo {
    uint32_t frequency = 0;
};

class SYS_SOUND_DEF {
public:
    static constexpr int kLinkCount = 12;
    static constexpr uint16_t kFreeLink = 0xFFFF;
    static constexpr uint16_t kNameCapacity = 499;  // keeps at most 496 characters
    static constexpr uint32_t kStoredFixedSize = sizeof(SoundDefHead) + 2 * kLinkCount;

    SYS_SOUND_DEF() { Reset(); }
    ~SYS_SOUND_DEF() { Free(); }
    SYS_SOUND_DEF(const SYS_SOUND_DEF&) = delete;
    SYS_SOUND_DEF& operator=(const SYS_SOUND_DEF&) = delete;

    void Clear() { ClearSoundDefHead(head); }
    // Forgets the name without freeing it (a fresh record has nothing to free).
    void Reset();
    void Free();
    void SetSample(uint16_t index, const SoundSampleInfo& info);
    void InitSample(uint16_t index, const SoundSampleInfo& info);
    int32_t Attenuation() { return SoundAttenuation(head); }
    void SetName(const char* text);

    int AddLink(uint16_t id);
    void RemoveLink(uint16_t id);
    int HasLink(uint16_t id) const;
    int AnyLink() const;

    void CopyFrom(const SYS_SOUND_DEF& other);
    void CopyTo(SYS_SOUND_DEF& other) const;

    int Read(SYS_FILE& file);
    int Reload(SYS_FILE& file);
    int Write(SYS_FILE& file) const;

    SoundDefHead head{};
    char* name = nullptr;  // SYS_MemAlloc, null none
    uint16_t links[kLinkCount]{};

private:
    void TakeNameCopy(const char* text);
};
