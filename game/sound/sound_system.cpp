/*
 * Keeps a bank of sound definitions and samples and plays them, along with speech files, on a
 * fixed set of slots. A definition in the pool names its sample by index; a play call checks the
 * limits, finds the bytes and has LoadSample claim the first free slot, whose number is also the
 * audio channel. busy_ counts the claimed slots, and ReapFinished has to run regularly to give
 * back those whose sound has ended, or new sounds are soon refused. Read takes in a bank whole or
 * not at all, and sets enabled_ when it succeeds.
 */
#include "game/sound/sound_system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/sound/unit_speech.h"
#include "platform/audio/audio.h"
#include "platform/audio/wav_data.h"
#include "platform/os/message.h"
#include "sys/byte_io.h"
#include "sys/sys_file.h"
#include "world/core/presentation_random.h"

namespace {

constexpr uint32_t kSampleFromMemory = audio::kModeFromMemory | audio::kModeLoopOff;
constexpr int kKeep = -1;
constexpr int kCentre = 128;
constexpr int kSpeechFileVolume = 250;
// Effects refuse above this many busy slots, voices above the next.
constexpr int kEffectBusyLimit = 10;
constexpr int kSpeechBusyLimit = 11;
constexpr uint16_t kNoSampleId = 0xFFFF;

}  // namespace

// A missing or damaged file leaves the object empty and disabled, and its play calls then return
// 0.
SoundSystem::SoundSystem(const char* path)
{
    SYS_FILE file(path);
    Read(file);
    file.Close();
}

void SoundSystem::CountSpeechVariants() { speech::CountSpeechVariants(); }

// A definition counts as free while it names no sample, so one in use must have an index.
bool SoundSystem::RecordUsed(const uint8_t* record)
{
    return reinterpret_cast<const SoundDefHead*>(record)->sample != kNoSample;
}

void SoundSystem::ClearRecord(uint8_t* record) { ClearSoundDefHead(*reinterpret_cast<SoundDefHead*>(record)); }

// Free comes first, to stop what still plays and drop the old bank. The new bank stays disabled
// until Read has loaded all of it.
bool SoundSystem::Init(uint16_t capacity, uint16_t sampleCount)
{
    Free();
    if (!pool_.Init(capacity, sizeof(SoundDefHead), RecordUsed, ClearRecord)) return false;
    capacity_ = capacity;
    sampleCount_ = sampleCount;
    samples_.assign(sampleCount, {});
    sampleIds_.assign(sampleCount, kNoSampleId);
    sampleSizes_.assign(sampleCount, 0);
    return true;
}

void SoundSystem::Free()
{
    StopAll();
    pool_.Free();
    samples_.clear();
    sampleIds_.clear();
    sampleSizes_.clear();
    capacity_ = 0;
    sampleCount_ = 0;
    enabled_ = 0;
}

int SoundSystem::Read(SYS_FILE& file)
{
    std::vector<uint8_t> bytes;
    // An unreadable file becomes an empty one, which the checks in the other Read reject.
    if (!file.IsOpen() || !file.ReadRest(bytes)) bytes.clear();
    ByteReader in(bytes.data(), bytes.size());
    return Read(in);
}

int SoundSystem::Read(ByteReader& in)
{
    const uint16_t capacity = in.U16();
    const uint16_t count = in.U16();
    // The order matters. Each sample needs at least 6 bytes in the tables, 4 for its size and 2
    // for its id, so 100 samples need 600; testing this before Init keeps a damaged count from
    // allocating tables the file cannot fill. The index check comes last because it needs the
    // loaded pool.
    bool ok = in.ok() && capacity > 0 && static_cast<size_t>(count) * 6 <= in.remaining() &&
              Init(capacity, count) && ReadSamples(in) && pool_.Load(in) && SampleIndicesFit();
    if (!ok) {
        // Half a bank would play the wrong samples for some ids: nothing of it is kept.
        Free();
        os::DebugPrintf("sound: the sound bank is missing or damaged; no sound effects play\n");
        return 0;
    }
    pool_.SetFunctions(RecordUsed, ClearRecord);
    enabled_ = 1;
    return 1;
}

// The layout is all sizes, all ids, then for each sample a 32-bit flag, followed by the sample's
// bytes if the flag is not 0.
bool SoundSystem::ReadSamples(ByteReader& in)
{
    for (uint32_t& size : sampleSizes_) size = in.U32();
    for (uint16_t& id : sampleIds_) id = in.U16();
    for (uint16_t i = 0; i < sampleCount_; ++i) {
        if (!in.ok()) return false;
        if (in.U32() == 0) continue;
        // Checked before the resize, so a damaged size cannot ask for more memory than the file
        // has bytes.
        if (sampleSizes_[i] > in.remaining()) return false;
        samples_[i].resize(sampleSizes_[i]);
        if (!in.Bytes(samples_[i].data(), sampleSizes_[i])) return false;
    }
    return in.ok();
}

// Unused records hold kNoSample and pass.
bool SoundSystem::SampleIndicesFit()
{
    for (uint32_t id = 0; id < capacity_; ++id) {
        const uint16_t index = Get(static_cast<uint16_t>(id))->sample;
        if (index != kNoSample && index >= sampleCount_) return false;
    }
    return true;
}

SoundDefHead* SoundSystem::Get(uint16_t id) { return PoolRecord<SoundDefHead>(pool_, id); }

// Null when the definition names no sample, its index is out of range or the sample holds no
// bytes.
const std::vector<uint8_t>* SoundSystem::SampleOf(const SoundDefHead& def) const
{
    const uint16_t index = def.sample;
    if (index == kNoSample || index >= sampleCount_ || samples_[index].empty()) return nullptr;
    return &samples_[index];
}

// With ten slots busy an effect still gets in; with eleven it is refused, while PlayUnitSpeech
// still goes ahead. After a false result Play and PlayAt use Get and SampleOf without a null
// check.
bool SoundSystem::EffectRefused(uint16_t id) const
{
    if (!enabled_ || busy_ > kEffectBusyLimit) return true;
    const SoundDefHead* def = PoolRecord<SoundDefHead>(pool_, id);
    return !def || !SampleOf(*def);
}

uint32_t SoundSystem::Chance(uint32_t below)
{
    PresentationRandom& random = random_ ? *random_ : ThePresentationRandom();
    return random.Below(below);
}

// Steps across plus steps down, times the square root of 2: 30 and 40 make 70 steps and give 98,
// where the straight line would be 50.
int32_t SoundSystem::DistanceTo(int32_t x, int32_t y) const
{
    const double steps = std::abs(y - listenerY_) + std::abs(x - listenerX_);
    return static_cast<int32_t>(steps * 1.414213562373);
}

// The slot is looked for before the sample is loaded, so a failure leaves nothing to release, and
// busy_ and slots_ stay as they were.
audio::Sample* SoundSystem::LoadSample(const void* data, uint32_t size, int* slot)
{
    *slot = -1;
    auto free_slot = std::find(slots_.begin(), slots_.end(), nullptr);
    if (free_slot == slots_.end()) return nullptr;
    audio::Sample* sample = audio::SampleLoad(-1, data, kSampleFromMemory, size);
    if (!sample) return nullptr;
    *free_slot = sample;
    ++busy_;
    *slot = static_cast<int>(free_slot - slots_.begin());
    return sample;
}

int SoundSystem::PlayBytes(const void* data, uint32_t size, int frequency, int volume, int pan)
{
    int slot = -1;
    audio::Sample* sample = LoadSample(data, size, &slot);
    if (!sample) return 0;
    audio::SampleSetDefaults(sample, frequency, volume, pan, kKeep);
    audio::PlaySound(slot, sample);
    return 1;
}

int SoundSystem::PlayBytesLevel(const void* data, uint32_t size, int level, int balance)
{
    int slot = -1;
    audio::Sample* sample = LoadSample(data, size, &slot);
    if (!sample) return 0;
    audio::SampleSetDefaultsLevel(sample, kKeep, level, balance, kKeep);
    audio::PlaySound(slot, sample);
    return 1;
}

int SoundSystem::Play(uint16_t id)
{
    if (EffectRefused(id)) return 0;
    SoundDefHead& def = *Get(id);
    const std::vector<uint8_t>& bytes = *SampleOf(def);
    int slot = -1;
    audio::Sample* sample = LoadSample(bytes.data(), static_cast<uint32_t>(bytes.size()), &slot);
    if (!sample) return 0;
    // The definition's volume is a level, which the mixer scales itself.
    audio::SampleSetDefaultsLevel(sample, static_cast<int>(def.frequency), SoundAttenuation(def), 0, kKeep);
    audio::PlaySound(slot, sample);
    return 1;
}

// Returns 1 also for a sound too far away or too quiet to hear; 0 means that it was refused or
// could not be loaded.
int SoundSystem::PlayAt(uint16_t id, int32_t x, int32_t y)
{
    if (EffectRefused(id)) return 0;
    const int32_t range = range_;
    const int32_t d = DistanceTo(x, y);
    // Past this test range - d is above 0, and so is range, by which the lines below divide.
    if (d >= range) return 1;
    SoundDefHead& def = *Get(id);
    const int32_t stored = def.volume;
    int32_t v = std::clamp<int32_t>(stored, 0, 100);
    const int32_t r = def.volumeRange;
    // With v = 80 and r = 10 this adds 0 to 21 to 70, giving 70 to 91. The clamp after it caps the
    // sum at 100.
    if (def.varyVolume && r < v) v = v - r + static_cast<int32_t>(Chance(32768) % static_cast<uint32_t>(2 * r + 2));
    v = std::clamp<int32_t>(v, 0, 100);
    // The loss in percent: range 1000, d = 250 and v = 80 give 750 * 80 / 1000 = 60, so a is 40
    // and the volume below is 120. Full volume at no distance gives 200.
    const int32_t a = std::max<int32_t>(0, 100 - static_cast<int32_t>(static_cast<uint32_t>((range - d) * v) /
                                                                      static_cast<uint32_t>(range)));
    if (a >= 100) return 1;
    // A source right of the view centre sounds from the right.
    const uint8_t pan = static_cast<uint8_t>((x - listenerX_) * 100 / range + kCentre);
    const int volume = std::clamp((100 - a) * 2, 0, 255);
    const std::vector<uint8_t>& bytes = *SampleOf(def);
    return PlayBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), static_cast<int>(def.frequency), volume, pan);
}

// An x of -1 means no position: the voice plays with level and balance 0. Types below
// kCitizenTypes have one file per kind, while soldiers get a random one of their variants. A voice
// out of range returns 1 without playing.
int SoundSystem::PlayUnitSpeech(int type, int kind, int32_t x, int32_t y)
{
    if (type < 0 || type == 28 || type == 29 || type >= 30 || kind < 0 || kind >= speech::kKinds) return 0;
    if (!enabled_ || busy_ > kSpeechBusyLimit) return 0;
    std::string path;
    if (type < speech::kCitizenTypes) {
        path = speech::SpeechFilePath(speech::CitizenStem(type, kind));
    } else {
        const uint8_t count = speech::VariantCount(type - speech::kFirstSoldierType, kind);
        // Has to leave here, as the random pick below divides by count.
        if (count == 0) return 0;
        path = speech::VariantFilePath(speech::SoldierFolder(type), kind, static_cast<int>(Chance(32768) % count));
    }
    const bool positioned = x != -1;
    int32_t d = 0;
    int32_t p = 0;
    if (positioned) {
        d = DistanceTo(x, y);
        if (d >= range_) return 1;
        // Bounded by the distance test: d is at least about 1.4 times the sideways offset, so p
        // stays within roughly 70 either way.
        p = (x - listenerX_) * 100 / range_;
    }
    // Read after the distance test, so a voice out of range costs no file access.
    std::vector<uint8_t> bytes;
    if (!ReadSpeechFile(path, bytes)) return 0;
    int level = 0;
    int balance = 0;
    if (positioned) {
        // The distance in percent of the range, squared for the level: d = 500 in a range of 1000
        // gives a = 50 and level -1000. The balance is squared too but keeps its side: p = -30
        // gives -360.
        const int32_t a = std::max<int32_t>(0, (d - range_) * 100 / range_ + 100);
        level = static_cast<int>(-(a * a * 0.4));
        balance = static_cast<int>(p * std::abs(p) * 0.4);
    }
    return PlayBytesLevel(bytes.data(), static_cast<uint32_t>(bytes.size()), level, balance);
}

int SoundSystem::PlaySpeechFile(const char* stem)
{
    if (!enabled_ || busy_ >= kSlots || !stem) return 0;
    std::vector<uint8_t> bytes;
    if (!ReadSpeechFile(speech::SpeechFilePath(stem), bytes)) return 0;
    return PlayBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), kKeep, kSpeechFileVolume, kKeep);
}

// The slot must hold a sample, or busy_ no longer matches slots_.
void SoundSystem::FreeSlot(int slot)
{
    audio::SampleFree(slots_[slot]);
    slots_[slot] = nullptr;
    --busy_;
}

void SoundSystem::ReapFinished()
{
    // A slot's number is the channel its sound was started on.
    for (int slot = 0; slot < kSlots; ++slot)
        if (slots_[slot] && !audio::IsPlaying(slot)) FreeSlot(slot);
}

void SoundSystem::StopAll()
{
    for (int slot = 0; slot < kSlots; ++slot)
        if (slots_[slot]) FreeSlot(slot);
}

int SoundSystem::FindSample(uint16_t sampleId) const
{
    // This id marks unnamed entries, so it must not match one of them.
    if (sampleId == kNoSampleId) return -1;
    for (uint16_t i = 0; i < sampleCount_; ++i)
        if (sampleIds_[i] == sampleId && !samples_[i].empty()) return i;
    return -1;
}

// If the sample id is already held, the stored bytes are shared and wav is ignored; otherwise wav
// has to parse and goes into the first empty entry. The sample index and frequency in fields are
// replaced, the frequency by the rate in the WAV data. Returns the new definition's id, or -1.
int SoundSystem::Add(const SoundDefHead& fields, uint16_t sampleId, std::vector<uint8_t> wav)
{
    int index = FindSample(sampleId);
    if (index < 0) {
        auto empty = std::find_if(samples_.begin(), samples_.end(), [](const auto& s) { return s.empty(); });
        audio::WavData check;
        if (empty == samples_.end() || !audio::ParseWav(wav.data(), wav.size(), &check)) return -1;
        index = static_cast<int>(empty - samples_.begin());
        sampleIds_[index] = sampleId;
        sampleSizes_[index] = static_cast<uint32_t>(wav.size());
        samples_[index] = std::move(wav);
    }
    audio::WavData info;
    audio::ParseWav(samples_[index].data(), samples_[index].size(), &info);
    const uint32_t id = pool_.Alloc();
    if (id == ObjectPool::kNone) return -1;
    SoundDefHead& def = *Get(static_cast<uint16_t>(id));
    def = fields;
    def.sample = static_cast<uint16_t>(index);
    def.frequency = static_cast<uint32_t>(info.rate);
    return static_cast<int>(id);
}

void SoundSystem::Remove(uint16_t id)
{
    SoundDefHead* def = Get(id);
    if (!def || def->sample == kNoSample) return;
    const uint16_t index = def->sample;
    // Released before the search below, which would otherwise find this record's own index and
    // keep the sample.
    pool_.Release(id);
    if (index >= sampleCount_) return;
    for (uint32_t other = 0; other < capacity_; ++other)
        if (Get(static_cast<uint16_t>(other))->sample == index) return;
    // No definition uses the sample now; its emptied entry can be taken by a later Add.
    samples_[index].clear();
    sampleIds_[index] = kNoSampleId;
    sampleSizes_[index] = 0;
}

// Writes the layout that Read takes in. An empty sample gets flag 0 and no bytes.
void SoundSystem::Write(ByteWriter& out) const
{
    out.U16(capacity_);
    out.U16(sampleCount_);
    for (uint32_t size : sampleSizes_) out.U32(size);
    for (uint16_t id : sampleIds_) out.U16(id);
    for (const std::vector<uint8_t>& bytes : samples_) {
        out.U32(bytes.empty() ? 0 : 1);
        out.Bytes(bytes.data(), bytes.size());
    }
    pool_.Save(out);
}

int SoundSystem::Write(SYS_FILE& file) const
{
    ByteWriter out;
    Write(out);
    return file.Write(out.bytes().data(), static_cast<uint32_t>(out.bytes().size()));
}

bool ReadSpeechFile(const std::string& game_path, std::vector<uint8_t>& out)
{
    SYS_FILE file(game_path.c_str());
    const uint32_t size = file.Size();
    // Tested before reading, so an oversized file is not brought into memory.
    if (size == 0 || size > SoundSystem::kMaxSpeechFileBytes) return false;
    return file.ReadRest(out) && !out.empty();
}
