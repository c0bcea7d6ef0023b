/*
 * Checks the effect and voice player against a small bank that FixtureBank builds with the same
 * class and writes to bytes. Load stores those bytes, or a damaged copy, as a file, opens a
 * SoundSystem on it and clears the recorded calls; the tests then play by number and compare the
 * calls. The mixer runs on the manual clock, so a sound ends when a test advances time, and its
 * slot is given back by ReapFinished or StopAll. The voice tests add speech files and count their
 * variants before the load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/sound/sound_system.h"
#include "game/sound/unit_speech.h"
#include "sys/byte_io.h"
#include "tests/game/sound/sound_fixture.h"
#include "world/core/presentation_random.h"

namespace {

// The record pool is the last part of the bank file: a 20-byte header and 16 records of 26 bytes,
// 436 bytes together.
constexpr uint16_t kCapacity = 16;
constexpr uint16_t kSamples = 4;
// Where the pool starts in the fixture bank: header, sizes, ids, then three samples.
size_t PoolOffset(const std::vector<uint8_t>& bank) { return bank.size() - 20 - 26 * kCapacity; }

class SoundSystemTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        bank_ = FixtureBank();
    }

    // Leaves records 0 to 3 on three samples. Record 0 is 100 ms with the cleared head's volume,
    // record 1 is 300 ms at volume 50, record 2 has a varied volume of 80 on record 0's sample,
    // and record 3 is 50 ms. The tests rely on these numbers and lengths.
    std::vector<uint8_t> FixtureBank()
    {
        SoundSystem bank;
        EXPECT_TRUE(bank.Init(kCapacity, kSamples));
        SoundDefHead fields{};
        ClearSoundDefHead(fields);
        EXPECT_EQ(bank.Add(fields, 10, Wav(22050, 100)), 0);
        fields.volume = 50;
        EXPECT_EQ(bank.Add(fields, 11, Wav(11025, 300)), 1);
        fields.volume = 80;
        fields.varyVolume = 1;
        fields.volumeRange = 10;
        EXPECT_EQ(bank.Add(fields, 13, {}), -1);  // not a WAV
        EXPECT_EQ(bank.Add(fields, 10, {}), 2);   // shares the sample of id 10 and its rate
        ClearSoundDefHead(fields);
        EXPECT_EQ(bank.Add(fields, 12, Wav(22050, 50)), 3);
        EXPECT_EQ(bank.FindSample(10), 0);
        EXPECT_EQ(bank.Get(2)->sample, 0);  // shared
        ByteWriter out;
        bank.Write(out);
        return out.bytes();
    }

    void Load(const std::vector<uint8_t>& bytes)
    {
        WriteFile("data/sfx/sounds.dat", bytes);
        sounds_ = std::make_unique<SoundSystem>("data\\sfx\\sounds.dat");
        sounds_->SetListener(50, 50);
        sounds_->SetRange(45);
        calls_.clear();
    }

    std::vector<uint8_t> bank_;
    std::unique_ptr<SoundSystem> sounds_;
};

TEST_F(SoundSystemTest, PlayLoadsTheSampleAndSetsFrequencyAndLevel)
{
    Load(bank_);
    ASSERT_EQ(sounds_->enabled(), 1);
    EXPECT_EQ(sounds_->Play(1), 1);
    // The byte size tells which sample was loaded, as the three samples of the bank differ in
    // length.
    const std::string load = "SampleLoad -1 0x8001 " + std::to_string(Wav(11025, 300).size());
    EXPECT_EQ(calls_, (std::vector<std::string>{load, "SampleSetDefaultsLevel 11025 -1000 0 -1", "PlaySound 0"}));
    EXPECT_EQ(sounds_->busy(), 1);
    EXPECT_TRUE(sounds_->SlotBusy(0));
}

TEST_F(SoundSystemTest, RefusesWhatCannotPlay)
{
    Load(bank_);
    sounds_->Get(3)->sample = kSamples;  // past the samples
    EXPECT_EQ(sounds_->Play(kCapacity), 0);
    EXPECT_EQ(sounds_->Get(kCapacity), nullptr);
    ASSERT_NE(sounds_->Get(kCapacity - 1), nullptr);  // every id below the capacity answers
    EXPECT_EQ(sounds_->Play(kCapacity - 1), 0);       // no sample
    EXPECT_EQ(sounds_->Play(3), 0);
    EXPECT_EQ(sounds_->PlayAt(3, 50, 50), 0);
    EXPECT_TRUE(Calls("SampleLoad").empty());

    for (int i = 0; i < 11; ++i) ASSERT_EQ(sounds_->Play(0), 1) << i;
    EXPECT_EQ(sounds_->Play(0), 0);  // more than 10 busy
    EXPECT_EQ(sounds_->PlayAt(0, 50, 50), 0);
    sounds_->StopAll();
    EXPECT_EQ(sounds_->busy(), 0);
    EXPECT_EQ(Count("SampleFree"), 11);

    sounds_->SetEnabled(false);
    EXPECT_EQ(sounds_->Play(0), 0);
    EXPECT_EQ(sounds_->PlaySpeechFile("x"), 0);
}

TEST_F(SoundSystemTest, PositionedSoundsFadeAndPanWithDistance)
{
    Load(bank_);
    EXPECT_EQ(sounds_->PlayAt(0, 80, 50), 1);  // d 42: a = 100 - 3 x 100 / 45 = 94
    EXPECT_EQ(sounds_->PlayAt(0, 82, 50), 1);  // d 45: out of range, handled
    EXPECT_EQ(sounds_->PlayAt(0, 50, 50), 1);
    EXPECT_EQ(sounds_->PlayAt(0, 60, 50), 1);
    EXPECT_EQ(sounds_->PlayAt(0, 40, 50), 1);
    // The volume is (100 - a) x 2 and the balance is 128 plus or minus the offset x 100 / 45. At x
    // 80 that is (100 - 94) x 2 = 12 and 128 + 66 = 194. At x 60 the distance is 14, so a = 100 -
    // 31 x 100 / 45 = 32, giving 136 and 128 + 22 = 150; x 40 mirrors the balance to 106.
    EXPECT_EQ(Calls("SampleSetDefaults "),
              (std::vector<std::string>{"SampleSetDefaults 22050 12 194 -1", "SampleSetDefaults 22050 200 128 -1",
                                        "SampleSetDefaults 22050 136 150 -1", "SampleSetDefaults 22050 136 106 -1"}));
    // Four starts for five calls: the sound out of range returns 1 but takes no slot.
    EXPECT_EQ(Calls("PlaySound"), (std::vector<std::string>{"PlaySound 0", "PlaySound 1", "PlaySound 2", "PlaySound 3"}));

    // With range 0 even a sound at the listener's own position counts as handled and makes no
    // audio call.
    sounds_->SetRange(0);
    calls_.clear();
    EXPECT_EQ(sounds_->PlayAt(0, 50, 50), 1);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(SoundSystemTest, VariedVolumeFollowsThePresentationSequence)
{
    Load(bank_);
    PresentationRandom random;
    sounds_->SetRandom(&random);
    std::vector<std::string> expected;
    // The copy yields the same numbers as the generator in use, one for each play, so an extra
    // draw in the player would break the match.
    PresentationRandom copy = random;
    for (int i = 0; i < 4; ++i) {
        // Record 2 has volume 80 and range 10: the remainder is 0 to 21, so v is 70 to 91 and the
        // doubled volume 140 to 182.
        const int v = 80 - 10 + static_cast<int>(copy.Below(32768) % 22);
        expected.push_back("SampleSetDefaults 22050 " + std::to_string(std::min(v, 100) * 2) + " 128 -1");
        ASSERT_EQ(sounds_->PlayAt(2, 50, 50), 1);
    }
    EXPECT_EQ(Calls("SampleSetDefaults "), expected);
}

TEST_F(SoundSystemTest, FinishedSoundsAreReapedAfterTheirLength)
{
    Load(bank_);
    ASSERT_EQ(sounds_->Play(0), 1);  // 100 ms
    ASSERT_EQ(sounds_->Play(1), 1);  // 300 ms
    ASSERT_EQ(sounds_->Play(3), 1);  // 50 ms
    // After 70 ms the 50 ms sound in slot 2 is over; after 130 ms slot 0 is too, while slot 1
    // plays on to 300 ms.
    Advance(70);
    sounds_->ReapFinished();
    EXPECT_EQ(sounds_->busy(), 2);
    EXPECT_FALSE(sounds_->SlotBusy(2));
    Advance(60);
    sounds_->ReapFinished();
    EXPECT_EQ(sounds_->busy(), 1);
    // The next sound takes the first free slot.
    ASSERT_EQ(sounds_->Play(3), 1);
    EXPECT_EQ(Calls("PlaySound").back(), "PlaySound 0");
    Advance(400);
    sounds_->ReapFinished();
    EXPECT_EQ(sounds_->busy(), 0);
    EXPECT_EQ(Count("SampleFree"), 4);
}

TEST_F(SoundSystemTest, DamagedBanksLeaveNoRecords)
{
    // Takes the bytes by value, so bank_ itself stays intact, and writes the number low byte
    // first.
    auto patch32 = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    const size_t pool = PoolOffset(bank_);
    std::vector<uint8_t> index_past_n = bank_;
    // Record 3's sample index lies at byte 24 of its 26; the value 4 is one past the last valid
    // index.
    index_past_n[pool + 20 + 26 * 3 + 24] = kSamples;
    std::vector<uint8_t> huge_count = bank_;
    // Raises a count in the file header to 65535, far more than the file has room for.
    huge_count[2] = 0xFF;
    huge_count[3] = 0xFF;
    const std::vector<std::vector<uint8_t>> damaged = {
        {},
        std::vector<uint8_t>(bank_.begin(), bank_.begin() + 3),
        patch32(bank_, 4, 0x7FFFFFFF),                    // the first sample's size past the file
        patch32(bank_, pool + 16, 27),                    // record size
        patch32(bank_, pool, kCapacity + 1),              // capacity
        std::vector<uint8_t>(bank_.begin(), bank_.end() - 1),
        index_past_n,
        huge_count,
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        Load(damaged[i]);
        EXPECT_EQ(sounds_->enabled(), 0) << i;
        EXPECT_EQ(sounds_->Get(0), nullptr) << i;
        EXPECT_EQ(sounds_->Play(0), 0) << i;
        EXPECT_EQ(sounds_->PlayAt(0, 50, 50), 0) << i;
    }
    // The undamaged bank must load again, so a refused one may leave nothing behind that blocks
    // the next.
    Load(bank_);
    EXPECT_EQ(sounds_->Play(0), 1);
}

class UnitSpeechTest : public SoundSystemTest {
protected:
    void SetUp() override
    {
        SoundSystemTest::SetUp();
        WriteFile("Data/Sfx/Speech/militia/select3.snd", Wav(11025, 30));
        WriteFile("Data/Sfx/Speech/militia/DEATH1.snd", Wav(11025, 40));
        // The variants last 10, 20 and 30 ms, so the loaded size shows which one was picked.
        for (int v = 0; v < 3; ++v) WriteFile("Data/Sfx/Speech/cavalry/ATTACK" + std::to_string(v) + ".snd", Wav(11025, 10 * (v + 1)));
        WriteFile("Data/Sfx/Speech/briefing/Miss01.snd", Wav(11025, 20));
        // Counting has to follow the writing of the files, because voices with variants are picked
        // by these counts.
        SoundSystem::CountSpeechVariants();
        Load(bank_);
    }
    std::string LoadOf(uint32_t ms) { return "SampleLoad -1 0x8001 " + std::to_string(Wav(11025, ms).size()); }
};

TEST_F(UnitSpeechTest, VoicesComeFromTheStemsAndTheVariantFiles)
{
    // An x of -1 asks for a voice without a position, which gets level 0 and balance 0.
    EXPECT_EQ(sounds_->PlayUnitSpeech(0, 0, -1, 0), 1);   // militia\select3
    EXPECT_EQ(sounds_->PlayUnitSpeech(0, 10, -1, 0), 1);  // militia\death1, other letter case
    PresentationRandom random;
    sounds_->SetRandom(&random);
    PresentationRandom copy = random;
    EXPECT_EQ(sounds_->PlayUnitSpeech(21, 2, -1, 0), 1);  // cavalry ATTACK, 3 variants
    // One draw picks the variant: its remainder by 3 is the digit in the file name.
    const uint32_t variant = copy.Below(32768) % 3;
    EXPECT_EQ(Calls("SampleLoad"), (std::vector<std::string>{LoadOf(30), LoadOf(40), LoadOf(10 * (variant + 1))}));
    EXPECT_EQ(Calls("SampleSetDefaultsLevel"), std::vector<std::string>(3, "SampleSetDefaultsLevel -1 0 0 -1"));

    calls_.clear();
    EXPECT_EQ(sounds_->PlayUnitSpeech(21, 3, -1, 0), 0);  // no HALT variant files
    EXPECT_EQ(sounds_->PlayUnitSpeech(28, 0, -1, 0), 0);
    EXPECT_EQ(sounds_->PlayUnitSpeech(29, 0, -1, 0), 0);
    EXPECT_EQ(sounds_->PlayUnitSpeech(30, 0, -1, 0), 0);
    EXPECT_EQ(sounds_->PlayUnitSpeech(0, 13, -1, 0), 0);
    EXPECT_EQ(sounds_->PlayUnitSpeech(1, 0, -1, 0), 0);  // axeman\select0 is missing
    EXPECT_TRUE(Calls("SampleLoad").empty());
    EXPECT_EQ(speech::VariantCount(7, 2), 3);
}

TEST_F(UnitSpeechTest, PositionedVoicesTakeLevelAndBalance)
{
    EXPECT_EQ(sounds_->PlayUnitSpeech(0, 0, 80, 50), 1);  // d 42, p 66, a 94
    // x 20 mirrors x 80 around the listener at 50: same level, opposite balance.
    EXPECT_EQ(sounds_->PlayUnitSpeech(0, 0, 20, 50), 1);
    EXPECT_EQ(sounds_->PlayUnitSpeech(0, 0, 82, 50), 1);  // out of range
    EXPECT_EQ(Calls("SampleSetDefaultsLevel"),
              (std::vector<std::string>{"SampleSetDefaultsLevel -1 -3534 1742 -1",
                                        "SampleSetDefaultsLevel -1 -3534 -1742 -1"}));
}

TEST_F(UnitSpeechTest, VoicesAndBriefingsTakeOneSlotMoreThanEffects)
{
    for (int i = 0; i < 11; ++i) ASSERT_EQ(sounds_->Play(0), 1);
    EXPECT_EQ(sounds_->Play(0), 0);
    EXPECT_EQ(sounds_->PlaySpeechFile("briefing\\Miss01"), 1);  // the twelfth slot
    // The blank after the name keeps SampleSetDefaultsLevel calls out of the search.
    EXPECT_EQ(Calls("SampleSetDefaults ").back(), "SampleSetDefaults -1 250 -1 -1");
    EXPECT_EQ(sounds_->PlaySpeechFile("briefing\\Miss01"), 0);
    EXPECT_EQ(sounds_->PlayUnitSpeech(0, 0, -1, 0), 0);
    sounds_->StopAll();
    for (int i = 0; i < 11; ++i) ASSERT_EQ(sounds_->Play(0), 1);
    EXPECT_EQ(sounds_->PlayUnitSpeech(0, 0, -1, 0), 1);  // 11 busy still start a voice
    EXPECT_EQ(sounds_->busy(), 12);
    EXPECT_EQ(sounds_->PlaySpeechFile("briefing\\Miss01"), 0);
    EXPECT_EQ(sounds_->PlaySpeechFile("briefing\\Miss99"), 0);
}

TEST_F(SoundTest, VariantCountsStopAtTheFirstGapAndAtNine)
{
    const std::vector<uint8_t> wav = Wav(11025, 5);
    for (int v = 0; v < 9; ++v) WriteFile("Data/Sfx/Speech/cavalry/SELECT" + std::to_string(v) + ".snd", wav);
    // SEND2 is left out, so the count stops at 2 although SEND3 exists.
    for (int v : {0, 1, 3}) WriteFile("Data/Sfx/Speech/militia/SEND" + std::to_string(v) + ".snd", wav);
    for (int v = 0; v < 10; ++v) WriteFile("Data/Sfx/Speech/axeman/ATTACK" + std::to_string(v) + ".snd", wav);
    WriteFile("Data/Sfx/Speech/SWORDMAN/halt0.SND", wav);
    WriteFile("Data/Sfx/Speech/SWORDMAN/Halt1.snd", wav);
    SoundSystem::CountSpeechVariants();
    EXPECT_EQ(speech::VariantCount(7, 0), 9);
    EXPECT_EQ(speech::VariantCount(13, 0), 9);  // type 27 shares the cavalry folder
    EXPECT_EQ(speech::VariantCount(0, 1), 2);
    EXPECT_EQ(speech::VariantCount(1, 2), 9);
    EXPECT_EQ(speech::VariantCount(2, 3), 2);
    EXPECT_EQ(speech::VariantCount(3, 3), 0);
    EXPECT_EQ(speech::VariantCount(16, 0), 0);
}

}  // namespace
