#pragma once
// The game's sound effects and unit voices on the audio channels 0..11 (12 is the music's).
// Effects come from one bank, "data\sfx\sounds.dat": definitions and their samples. A sound
// takes one of 12 sample slots and plays on the channel of the same number; finished slots
// are freed once per world tick, and in the menus as well. Positioned sounds are fainter and
// panned by their distance from the listener, the centre of the map view.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sys/sound/sys_sound_def.h"
#include "world/core/object_pool.h"

class ByteReader;
class ByteWriter;
class PresentationRandom;
class SYS_FILE;
namespace audio {
struct Sample;
}

class SoundSystem {
public:
    static constexpr int kSlots = 12;
    static constexpr uint32_t kMaxSpeechFileBytes = 8u << 20;

    SoundSystem() = default;
    // Reads the bank; a missing or damaged bank leaves no sounds, and every play is refused.
    explicit SoundSystem(const char* path);
    ~SoundSystem() { Free(); }
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Before the sound system exists: counts the voices' variant files.
    static void CountSpeechVariants();

    // 1 when the whole bank was read; else nothing of it is kept.
    int Read(SYS_FILE& file);
    int Read(ByteReader& in);
    bool Init(uint16_t capacity, uint16_t sampleCount);
    void Free();

    int Play(uint16_t id);
    int PlayAt(uint16_t id, int32_t x, int32_t y);
    // x = -1: not positioned.
    int PlayUnitSpeech(int type, int kind, int32_t x, int32_t y);
    int PlaySpeechFile(const char* stem);
    void ReapFinished();
    void StopAll();
    // The slot taken (-1 when none is free or the load failed) and its sample.
    audio::Sample* LoadSample(const void* data, uint32_t size, int* slot);
    // Any id below the capacity; null past it.
    SoundDefHead* Get(uint16_t id);

    void SetListener(int32_t x, int32_t y)
    {
        listenerX_ = x;
        listenerY_ = y;
    }
    void SetRange(int32_t range) { range_ = range; }
    void SetEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }
    // The generator of the chances (volume variation, speech variant).
    void SetRandom(PresentationRandom* random) { random_ = random; }

    // Editing the bank (the data generator builds it this way).
    // A new definition whose sample is the given WAV: a sample of the same id already held
    // is shared, else the bytes take a free sample index. The new id, or -1.
    int Add(const SoundDefHead& fields, uint16_t sampleId, std::vector<uint8_t> wav);
    void Remove(uint16_t id);
    // The index holding the sample id, or -1.
    int FindSample(uint16_t sampleId) const;
    void Write(ByteWriter& out) const;
    int Write(SYS_FILE& file) const;

    int32_t enabled() const { return enabled_; }
    uint16_t capacity() const { return capacity_; }
    uint16_t sampleCount() const { return sampleCount_; }
    uint16_t busy() const { return busy_; }
    int32_t range() const { return range_; }
    bool SlotBusy(int slot) const { return slot >= 0 && slot < kSlots && slots_[slot] != nullptr; }

private:
    static bool RecordUsed(const uint8_t* record);
    static void ClearRecord(uint8_t* record);
    bool ReadSamples(ByteReader& in);
    bool SampleIndicesFit();
    // The record's sample bytes, or null when it has none it may use.
    const std::vector<uint8_t>* SampleOf(const SoundDefHead& def) const;
    bool EffectRefused(uint16_t id) const;
    int32_t DistanceTo(int32_t x, int32_t y) const;
    uint32_t Chance(uint32_t below);
    // Loads the sample and plays it with the given defaults; 0 when it could not be loaded.
    int PlayBytes(const void* data, uint32_t size, int frequency, int volume, int pan);
    int PlayBytesLevel(const void* data, uint32_t size, int level, int balance);
    void FreeSlot(int slot);

    ObjectPool pool_;
    uint16_t capacity_ = 0;
    uint16_t sampleCount_ = 0;
    std::vector<std::vector<uint8_t>> samples_;  // empty: no sample
    std::vector<uint16_t> sampleIds_;
    std::vector<uint32_t> sampleSizes_;
    int32_t enabled_ = 0;
    std::array<audio::Sample*, kSlots> slots_{};
    uint16_t busy_ = 0;
    int32_t listenerX_ = 0;
    int32_t listenerY_ = 0;
    int32_t range_ = 0;
    PresentationRandom* random_ = nullptr;  // null: the process's presentation generator
};

// A whole speech file, or false when it is missing, empty or above the size limit.
bool ReadSpeechFile(const std::string& game_path, std::vector<uint8_t>& out);
