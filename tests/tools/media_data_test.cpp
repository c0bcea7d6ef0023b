// The generated sounds, voices, tracks and videos as an outside reader (ffprobe) sees them,
// against the table they were made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "platform/audio/stream_decoder.h"
#include "platform/os/path.h"
#include "sys/byte_io.h"
#include "tests/support/temp_dir.h"
#include "tools/hmdata/media_content.h"

namespace fs = std::filesystem;

namespace {

// The budget is counted in binary megabytes: 8 x 1048576 = 8388608 bytes. The comparison is
// strict, so a total of exactly that size already fails.
constexpr uint64_t kMediaLimit = 8u << 20;

// The tables hold game paths with backslashes, which the host file system would take as part of a
// file name. With each one turned round, data\sfx\sounds.dat becomes data/sfx/sounds.dat below the
// test data folder. The path must be relative: an absolute one would replace the folder when
// joined.
fs::path DataPath(const std::string& game_path)
{
    std::string relative = game_path;
    for (char& c : relative)
        if (c == '\\') c = '/';
    return fs::path(HM_TEST_DATA_DIR) / relative;
}

// The shell exits with 0 only if it finds the program. The tests assert this first, because Probe
// cannot tell a missing program from a file without the asked stream: both give an empty map.
bool HaveFfprobe() { return std::system("command -v ffprobe > /dev/null 2>&1") == 0; }

// key=value lines of one ffprobe run on one stream.
std::map<std::string, std::string> Probe(const fs::path& file, const char* stream, const char* entries, bool count = false)
{
    // Counting frames makes ffprobe decode the whole stream, which is slow, so only callers that
    // ask for nb_read_frames turn it on. Error text joins the same pipe, where lines without an
    // equals sign are dropped below.
    const std::string command = std::string("ffprobe -v error ") + (count ? "-count_frames " : "") + "-select_streams " +
                                stream + " -show_entries stream=" + entries + " -of default=noprint_wrappers=1 '" +
                                file.string() + "' 2>&1";
    std::map<std::string, std::string> values;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return values;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const size_t eq = text.find('=');
        // Splits at the first equals sign: r_frame_rate=15/1 gives the key r_frame_rate and the
        // value 15/1. A key that comes twice keeps its last value.
        if (eq != std::string::npos) values[text.substr(0, eq)] = text.substr(eq + 1);
    }
    pclose(pipe);
    return values;
}

// A missing key gives -1, which no rate, size or count can equal, so the caller's check fails
// instead of throwing. Only the leading number is read: 15/1 would come out as 15, so the frame
// rate is compared as text elsewhere.
double Number(const std::map<std::string, std::string>& v, const std::string& key)
{
    auto it = v.find(key);
    return it == v.end() ? -1 : std::atof(it->second.c_str());
}

void CheckAudio(const fs::path& file, const std::map<std::string, std::string>& v, const media::AudioFormat& f,
                const std::string& codec)
{
    // A missing codec name becomes an empty string here, since at() would throw and hide the
    // remaining checks of this file.
    EXPECT_EQ(v.count("codec_name") ? v.at("codec_name") : "", codec) << file;
    EXPECT_EQ(Number(v, "sample_rate"), f.rate) << file;
    EXPECT_EQ(Number(v, "channels"), f.channels) << file;
    // The expected length is frames divided by rate, for example 11025 frames at 22050 Hz are 0.5
    // seconds. The cast keeps the fraction, and 2 ms of difference are allowed.
    EXPECT_NEAR(Number(v, "duration"), static_cast<double>(f.frames) / f.rate, 0.002) << file;
}

// Checks are collected first and run together by ExpectAudio, so the file must still exist at that
// time. The codec is stored apart from the format because the speech files are held to one fixed
// codec.
struct AudioCheck {
    fs::path file;
    media::AudioFormat format;
    std::string codec;
};

// ffprobe starts slowly: four run at a time.
void ExpectAudio(const std::vector<AudioCheck>& checks)
{
    constexpr size_t kAtOnce = 4;
    // Works in batches, so 10 files run as 4, 4 and 2. The get() calls wait for the whole batch
    // before the next one starts, and the expectations run on the test's own thread in table
    // order.
    for (size_t first = 0; first < checks.size(); first += kAtOnce) {
        std::vector<std::future<std::map<std::string, std::string>>> probes;
        // The last argument of Probe has to be spelled out below, as default arguments are lost
        // when a function is passed to std::async.
        for (size_t i = first; i < std::min(first + kAtOnce, checks.size()); ++i)
            probes.push_back(std::async(std::launch::async, Probe, checks[i].file, "a:0",
                                        "codec_name,sample_rate,channels,duration", false));
        for (size_t i = 0; i < probes.size(); ++i) {
            const AudioCheck& c = checks[first + i];
            CheckAudio(c.file, probes[i].get(), c.format, c.codec);
        }
    }
}

// Bit depths map to ffprobe's codec names; every depth other than 4 and 8 is taken as 16-bit PCM.
const char* Codec(int bits) { return bits == 4 ? "adpcm_ima_wav" : bits == 8 ? "pcm_u8" : "pcm_s16le"; }

TEST(MediaData, VideosAreZmbvOfTheirSizeLengthAndSound)
{
    ASSERT_TRUE(HaveFfprobe()) << "ffprobe is needed (scripts/packages.txt)";
    for (const media::VideoFile& video : media::Videos()) {
        const fs::path file = DataPath(video.path());
        ASSERT_TRUE(fs::exists(file)) << file;
        const auto v = Probe(file, "v:0", "codec_name,pix_fmt,width,height,nb_frames,nb_read_frames,r_frame_rate,duration", true);
        EXPECT_EQ(v.at("codec_name"), "zmbv") << video.name;
        EXPECT_EQ(v.at("pix_fmt"), "pal8") << video.name;
        EXPECT_EQ(Number(v, "width"), video.width) << video.name;
        EXPECT_EQ(Number(v, "height"), video.height) << video.name;
        // The first count comes from the file's header, the second from really decoding the
        // stream. Checking both catches a header that promises more frames than can be read.
        EXPECT_EQ(Number(v, "nb_frames"), video.frames) << video.name;
        EXPECT_EQ(Number(v, "nb_read_frames"), video.frames) << video.name;
        EXPECT_EQ(v.at("r_frame_rate"), "15/1") << video.name;
        // ffprobe prints six decimals, so 20 frames come back as 1.333333 and the tolerance only
        // has to absorb that rounding.
        EXPECT_NEAR(Number(v, "duration"), video.frames / 15.0, 1e-6) << video.name;

        const auto a = Probe(file, "a:0", "codec_name,sample_rate,channels,nb_frames");
        EXPECT_EQ(a.at("codec_name"), Codec(video.audio.bits)) << video.name;
        EXPECT_EQ(Number(a, "sample_rate"), video.audio.rate) << video.name;
        EXPECT_EQ(Number(a, "channels"), video.audio.channels) << video.name;
        // The AVI header counts the track in sample frames.
        EXPECT_NEAR(Number(a, "nb_frames") / video.audio.rate, video.frames / 15.0, 1.0 / 15) << video.name;
    }
}

TEST(MediaData, VoicesTracksAndEffectSamplesHaveTheirFormatAndLength)
{
    ASSERT_TRUE(HaveFfprobe()) << "ffprobe is needed (scripts/packages.txt)";
    std::vector<AudioCheck> checks;
    for (const media::AudioFile& speech : media::SpeechFiles()) {
        ASSERT_TRUE(fs::exists(DataPath(speech.path))) << speech.path;
        checks.push_back({DataPath(speech.path), speech.format, "pcm_u8"});
    }
    for (const media::AudioFile& track : media::MusicTracks())
        checks.push_back({DataPath(track.path), track.format, Codec(track.format.bits)});

    // The bank is read strictly in sequence: a 16-bit capacity, a 16-bit count, all the 32-bit
    // sizes, all the 16-bit sample ids, then the entries. A skipped or reordered read would shift
    // everything after it.
    const std::string bank = ReadFileBytes(DataPath("data\\sfx\\sounds.dat"));
    ByteReader in(bank.data(), bank.size());
    EXPECT_EQ(in.U16(), media::kBankCapacity);
    const uint16_t n = in.U16();
    const std::vector<media::EffectSample>& samples = media::EffectSamples();
    // This must stop the test on a mismatch, because n indexes the table of samples below.
    ASSERT_EQ(n, samples.size());
    std::vector<uint32_t> sizes(n);
    for (uint32_t& s : sizes) s = in.U32();
    for (uint16_t i = 0; i < n; ++i) EXPECT_EQ(in.U16(), samples[i].sampleId);
    // Declared outside the loop so that it outlives the ExpectAudio call at the end, which reads
    // the files written here.
    TempDir dir;
    for (uint16_t i = 0; i < n; ++i) {
        // Each entry starts with a 32-bit 1, which its size does not include; the WAV bytes follow
        // directly.
        ASSERT_EQ(in.U32(), 1u) << i;
        std::string wav(sizes[i], '\0');
        ASSERT_TRUE(in.Bytes(wav.data(), wav.size())) << i;
        const fs::path file = dir.path() / ("sample" + std::to_string(i) + ".wav");
        WriteFileBytes(file, wav);
        checks.push_back({file, samples[i].format, Codec(samples[i].format.bits)});
    }
    ExpectAudio(checks);
}

// The game streams the tracks through its decoder: each must come out as long as the
// table says (the last block padded by less than a block) and sound as a tone, the same
// in both channels, not as noise or silence.
TEST(MediaData, MusicTracksDecodeToTheirLengthAsTones)
{
    constexpr uint32_t kBlockSamples = 1017;
    for (const media::AudioFile& track : media::MusicTracks()) {
        SCOPED_TRACE(track.path);
        const int rate = track.format.rate;
        auto decoder = audio::StreamDecoder::Open(DataPath(track.path).string(), rate);
        ASSERT_NE(decoder, nullptr);
        std::vector<int16_t> stereo;
        // Read counts stereo frames while the buffer holds single samples, so 4096 frames need
        // 8192 values. For the same reason 2 * got values are appended.
        std::vector<int16_t> chunk(2 * 4096);
        // The guard ends the loop after 10000 reads, so a decoder that never reports its end
        // cannot hang the test.
        for (int guard = 0; guard < 10000 && !decoder->AtEnd(); ++guard) {
            const size_t got = decoder->Read(chunk.data(), 4096);
            stereo.insert(stereo.end(), chunk.begin(), chunk.begin() + 2 * got);
        }
        const size_t frames = stereo.size() / 2;
        EXPECT_GE(frames, track.format.frames);
        EXPECT_LT(frames, track.format.frames + kBlockSamples);
        int crossings = 0, peak = 0, unequal = 0;
        const size_t note = size_t(rate) / 4;
        // Looks at the first quarter second only. It starts at 1 because each sample is compared
        // with the one before: for i = 1 the left values are at 2 and 0, the right one at 3.
        for (size_t i = 1; i < std::min(frames, note); ++i) {
            const int16_t left = stereo[2 * i], before = stereo[2 * i - 2];
            crossings += (left < 0) != (before < 0);
            peak = std::max(peak, std::abs(int(left)));
            unequal += left != stereo[2 * i + 1];
        }
        EXPECT_EQ(unequal, 0);
        EXPECT_GT(peak, 5000);
        // Two crossings a period: the notes lie between 130 and 660 Hz.
        EXPECT_GT(crossings, 2 * 130 / 4);
        // Over a quarter second the limits come to 65 and 330 crossings. A 440 Hz tone gives about
        // 220, while noise changes sign far more often.
        EXPECT_LT(crossings, 2 * 660 / 4);
    }
}

// Adds up the regular files below both media folders, subfolders included, as they lie in the
// generated test data.
TEST(MediaData, AllMediaStaysBelowEightMegabytes)
{
    uint64_t total = 0;
    for (const char* folder : {"data/sfx", "data/gfx/video"})
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(HM_TEST_DATA_DIR) / folder))
            if (entry.is_regular_file()) total += entry.file_size();
    EXPECT_LT(total, kMediaLimit);
}

}  // namespace
