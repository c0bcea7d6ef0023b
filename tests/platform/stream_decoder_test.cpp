#include "platform/audio/stream_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "tests/support/temp_dir.h"

namespace {

constexpr int kRate = 44100;

// MPEG audio frames of a tone, with `channels` channels; every frame carries its own
// header, so frames of different channel counts can follow each other in one file.
std::string EncodeMp2Frames(int channels, int frame_count)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!codec) return {};
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->sample_rate = kRate;
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->bit_rate = 128000;
    av_channel_layout_default(&c->ch_layout, channels);
    std::string out;
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return {};
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->nb_samples = c->frame_size;
    frame->format = c->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    av_frame_get_buffer(frame, 0);
    auto drain = [&] {
        while (avcodec_receive_packet(c, packet) == 0) {
            out.append(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
            av_packet_unref(packet);
        }
    };
    for (int f = 0; f < frame_count; ++f) {
        av_frame_make_writable(frame);
        int16_t* samples = reinterpret_cast<int16_t*>(frame->data[0]);
        for (int i = 0; i < frame->nb_samples; ++i) {
            const int16_t v = static_cast<int16_t>(8000 * std::sin((f * frame->nb_samples + i) * 0.05));
            for (int ch = 0; ch < channels; ++ch) samples[i * channels + ch] = v;
        }
        avcodec_send_frame(c, frame);
        drain();
    }
    avcodec_send_frame(c, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return out;
}

// A damaged or joined music file may change its channel count half way; the frames
// after the change must be converted as what they are, not read as the first ones.
TEST(StreamDecoder, ChannelCountChangingMidStreamIsDecodedToTheEnd)
{
    const std::string stereo = EncodeMp2Frames(2, 40);
    const std::string mono = EncodeMp2Frames(1, 40);
    if (stereo.empty() || mono.empty()) GTEST_SKIP() << "no MPEG audio encoder in this FFmpeg";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"stereo then mono", stereo + mono},
        {"mono then stereo", mono + stereo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("joined.mp2");
        WriteFileBytes(path, c.bytes);
        auto decoder = audio::StreamDecoder::Open(path, 22050);
        ASSERT_NE(decoder, nullptr);
        std::vector<int16_t> out(2 * 4096);
        size_t total = 0;
        for (int guard = 0; guard < 1000 && !decoder->AtEnd(); ++guard) total += decoder->Read(out.data(), 4096);
        EXPECT_TRUE(decoder->AtEnd());
        // 80 frames of 1152 samples at 44100 Hz are 46080 frames at 22050 Hz, give or take
        // the encoder's delay.
        EXPECT_GT(total, 44000u);
        EXPECT_LT(total, 48000u);
    }
}

}  // namespace
