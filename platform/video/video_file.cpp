/*
 * Decodes video files with FFmpeg into 8-bit palette indexes, and their sound into interleaved
 * PCM. Open gathers the stream's facts and a Context; ReadFrame steps the decoder forward, or
 * rewinds and decodes again from the start, until the wanted picture is in the shared frame, which
 * Convert then writes out. decoded_ is the number of the last decoded frame, from 0, with -1 for
 * none, so a seek has to go through Rewind to keep it true. ReadAudio opens the file a second time
 * and does not move the picture position.
 */
#include "platform/video/video_file.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/os/path.h"

namespace video {

namespace {

// Rounds each channel to the nearest level of a cube of 6 reds, 7 greens and 6 blues. For (255,
// 128, 0), ri = 1402 / 255 = 5, gi = 895 / 255 = 3 and bi = 0, which gives kCubeFirst + (5 * 7 +
// 3) * 6 = kCubeFirst + 228. CubePalette must use the same order.
uint8_t CubeIndex(uint8_t r, uint8_t g, uint8_t b)
{
    const int ri = (r * 5 + 127) / 255;
    const int gi = (g * 6 + 127) / 255;
    const int bi = (b * 5 + 127) / 255;
    return static_cast<uint8_t>(kCubeFirst + (ri * 7 + gi) * 6 + bi);
}

struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

// Opens the file and the decoder of its best stream of the type; -1 when it has none.
int OpenStream(const std::string& disk, AVMediaType type, FormatPtr& format, AVCodecContext** codec, std::string* why)
{
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, disk.c_str(), nullptr, nullptr);
    if (rc < 0) return FailCode(why, "cannot open the file", rc), -1;
    // From here on format closes the file on the early returns below; a codec allocated before a
    // failure is left for the caller to free.
    format.reset(raw);
    // Probing opens the decoders, which size their buffers by the header: refuse a picture
    // too large before any of them is opened.
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVCodecParameters* p = raw->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && (p->width > kMaxSize || p->height > kMaxSize)) {
            return Fail(why, "frame size out of bounds"), -1;
        }
    }
    rc = avformat_find_stream_info(raw, nullptr);
    if (rc < 0) return FailCode(why, "cannot read the streams", rc), -1;
    const AVCodec* decoder = nullptr;
    int index = av_find_best_stream(raw, type, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return Fail(why, type == AVMEDIA_TYPE_VIDEO ? "no video stream" : "no audio stream"), -1;
    *codec = avcodec_alloc_context3(decoder);
    if (!*codec) return Fail(why, "out of memory"), -1;
    rc = avcodec_parameters_to_context(*codec, raw->streams[index]->codecpar);
    if (rc >= 0) rc = avcodec_open2(*codec, decoder, nullptr);
    if (rc < 0) return FailCode(why, "cannot open the decoder", rc), -1;
    return index;
}

}  // namespace

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool Fail(std::string* why, const std::string& text)
{
    if (why) *why = text;
    return false;
}

bool FailCode(std::string* why, const char* step, int code) { return Fail(why, std::string(step) + ": " + ErrorText(code)); }

// Reds and blues lie 51 apart; the seven greens round down to 0, 42, 85, 127, 170, 212 and 255.
// Entries outside the cube's 252 are not set here.
Palette CubePalette()
{
    Palette p{};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b)
                p[kCubeFirst + (r * 7 + g) * 6 + b] = {static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 255 / 6),
                                                      static_cast<uint8_t>(b * 51)};
    return p;
}

struct VideoFile::Context {
    FormatPtr format;
    AVCodecContext* codec = nullptr;
    int stream = -1;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* sws = nullptr;
    std::vector<uint8_t> rgb;

    // format is a member, so the file is closed after this body, when the decoder is already gone.
    ~Context()
    {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
};

VideoFile::VideoFile() : ctx_(std::make_unique<Context>()) {}
VideoFile::~VideoFile() = default;

std::unique_ptr<VideoFile> VideoFile::Open(const std::string& path, std::string* why)
{
    std::unique_ptr<VideoFile> file(new VideoFile());
    if (!file->Setup(os::ResolvePath(path), why)) return nullptr;
    return file;
}

bool VideoFile::Setup(const std::string& disk, std::string* why)
{
    path_ = disk;
    Context& c = *ctx_;
    c.stream = OpenStream(disk, AVMEDIA_TYPE_VIDEO, c.format, &c.codec, why);
    if (c.stream < 0) return false;
    const AVStream& s = *c.format->streams[c.stream];
    info_.width = s.codecpar->width;
    info_.height = s.codecpar->height;
    if (info_.width <= 0 || info_.height <= 0 || info_.width > kMaxSize || info_.height > kMaxSize)
        return Fail(why, "frame size out of bounds");
    // A container may leave the average rate unset, and the base rate then stands in. If that is
    // unusable too, the rate becomes 0 and is refused below.
    const AVRational rate = s.avg_frame_rate.num > 0 ? s.avg_frame_rate : s.r_frame_rate;
    info_.framesPerSecond = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    if (info_.framesPerSecond <= 0 || info_.framesPerSecond > kMaxFramesPerSecond)
        return Fail(why, "frame rate out of bounds");
    // Without a stored count, the length in seconds times the rate gives an estimate: a duration
    // of 80 at a time base of 1/8 is 10 seconds, or 250 frames at 25 per second.
    if (s.nb_frames > 0) {
        info_.frameCount = static_cast<uint32_t>(std::min<int64_t>(s.nb_frames, UINT32_MAX));
    } else if (s.duration > 0) {
        info_.frameCount = static_cast<uint32_t>(av_q2d(s.time_base) * static_cast<double>(s.duration) * info_.framesPerSecond);
    }
    info_.palettised = c.codec->pix_fmt == AV_PIX_FMT_PAL8;

    const int audio = av_find_best_stream(c.format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        const AVCodecParameters& a = *c.format->streams[audio]->codecpar;
        const AVSampleFormat sf = static_cast<AVSampleFormat>(a.format);
        // Describes the sound as ReadAudio delivers it, not as it is stored: six channels of float
        // samples are listed as two channels of 16 bits. Only unsigned 8-bit sound stays at 8.
        info_.audio = {a.sample_rate > 0 && a.ch_layout.nb_channels > 0, a.sample_rate,
                       std::min(a.ch_layout.nb_channels, 2), sf == AV_SAMPLE_FMT_U8 || sf == AV_SAMPLE_FMT_U8P ? 8 : 16};
    }
    c.packet = av_packet_alloc();
    c.frame = av_frame_alloc();
    if (!c.packet || !c.frame) return Fail(why, "out of memory");
    return true;
}

bool VideoFile::DecodeNext(std::string* why)
{
    Context& c = *ctx_;
    // EAGAIN means the decoder wants input, so a packet is fed in and the loop asks again; one
    // packet may give no frame yet, or several.
    for (;;) {
        int rc = avcodec_receive_frame(c.codec, c.frame);
        if (rc >= 0) {
            ++decoded_;
            return true;
        }
        if (rc == AVERROR_EOF) {
            ended_ = true;
            return Fail(why, "past the last frame");
        }
        if (rc != AVERROR(EAGAIN)) return FailCode(why, "decoding", rc);
        rc = av_read_frame(c.format.get(), c.packet);
        if (rc < 0) {
            avcodec_send_packet(c.codec, nullptr);  // drain what the decoder holds
            continue;
        }
        if (c.packet->stream_index == c.stream) rc = avcodec_send_packet(c.codec, c.packet);
        av_packet_unref(c.packet);
        if (rc < 0 && rc != AVERROR(EAGAIN)) return FailCode(why, "decoding", rc);
    }
}

bool VideoFile::Rewind(std::string* why)
{
    Context& c = *ctx_;
    int rc = av_seek_frame(c.format.get(), c.stream, 0, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) return FailCode(why, "rewinding", rc);
    // Drops what the decoder still holds from the old position, which would otherwise come out
    // after the seek and be counted as the first frames. It also ends the drained state.
    avcodec_flush_buffers(c.codec);
    decoded_ = -1;
    ended_ = false;
    return true;
}

bool VideoFile::ReadPalette(Palette& out, std::string* why)
{
    if (!info_.palettised) {
        out = CubePalette();
        return true;
    }
    // A seek before the first read would lose the palette a demuxer hands the first packet.
    if (decoded_ > 0 && !Rewind(why)) return false;
    if (decoded_ < 0 && !DecodeNext(why)) return false;
    // In a PAL8 frame data[1] holds 256 native 32-bit entries with alpha on top: 0xFF102030 gives
    // red 0x10, green 0x20 and blue 0x30.
    const uint32_t* argb = reinterpret_cast<const uint32_t*>(ctx_->frame->data[1]);
    if (!argb) return Fail(why, "no palette");
    for (int i = 0; i < 256; ++i)
        out[i] = {static_cast<uint8_t>(argb[i] >> 16), static_cast<uint8_t>(argb[i] >> 8), static_cast<uint8_t>(argb[i])};
    return true;
}

bool VideoFile::ReadFrame(uint32_t f, uint8_t* dest, std::string* why)
{
    // Frames are reached by counting, not by time. With frame 10 held, asking for 12 decodes two
    // more, asking for 3 rewinds and decodes four, and asking for 10 converts the held one again.
    if (static_cast<int64_t>(f) < decoded_ && !Rewind(why)) return false;
    while (decoded_ < static_cast<int64_t>(f)) {
        if (ended_) return Fail(why, "past the last frame");
        if (!DecodeNext(why)) return false;
    }
    return Convert(*ctx_->frame, dest, why);
}

bool VideoFile::Convert(const AVFrame& frame, uint8_t* dest, std::string* why)
{
    const int w = info_.width;
    const int h = info_.height;
    if (frame.width != w || frame.height != h) return Fail(why, "the frame size changed");
    if (frame.format == AV_PIX_FMT_PAL8) {
        // These pixels are indexes already. A source row can be longer than the picture, or
        // linesize negative for a picture stored bottom-up, so rows are copied one by one with a
        // signed offset; dest has no padding.
        for (int y = 0; y < h; ++y)
            std::memcpy(dest + static_cast<size_t>(y) * w, frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0], w);
        return true;
    }
    Context& c = *ctx_;
    c.sws = sws_getCachedContext(c.sws, w, h, static_cast<AVPixelFormat>(frame.format), w, h, AV_PIX_FMT_RGB24,
                                 SWS_POINT, nullptr, nullptr, nullptr);
    if (!c.sws) return Fail(why, "cannot convert the picture");
    c.rgb.resize(static_cast<size_t>(w) * h * 3);
    uint8_t* planes[1] = {c.rgb.data()};
    const int pitch[1] = {w * 3};
    sws_scale(c.sws, frame.data, frame.linesize, 0, h, planes, pitch);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        dest[i] = CubeIndex(c.rgb[i * 3], c.rgb[i * 3 + 1], c.rgb[i * 3 + 2]);
    return true;
}

bool VideoFile::ReadAudio(std::vector<uint8_t>& pcm, std::string* why)
{
    pcm.clear();
    if (!info_.audio.present) return Fail(why, "no audio stream");
    FormatPtr format;
    AVCodecContext* codec = nullptr;
    const int stream = OpenStream(path_, AVMEDIA_TYPE_AUDIO, format, &codec, why);
    SwrContext* swr = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const AudioInfo& a = info_.audio;
    const AVSampleFormat out_format = a.bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    const size_t frame_bytes = static_cast<size_t>(a.channels) * (a.bits / 8);
    // Bounds the memory a long file can take: 44100 Hz in 16-bit stereo counts 176400 bytes for
    // each second allowed.
    const size_t limit = static_cast<size_t>(a.rate) * kMaxAudioSeconds * frame_bytes;
    // Failures from here on clear ok instead of returning, so the cleanup at the end frees
    // whatever was made.
    bool ok = stream >= 0 && packet && frame;
    if (ok) {
        AVChannelLayout out_layout;
        av_channel_layout_default(&out_layout, a.channels);
        ok = swr_alloc_set_opts2(&swr, &out_layout, out_format, a.rate, &codec->ch_layout, codec->sample_fmt,
                                 codec->sample_rate, 0, nullptr) >= 0 && swr && swr_init(swr) >= 0;
        if (!ok) Fail(why, "cannot convert the sound");
    }
    bool draining = false;
    while (ok && pcm.size() < limit) {
        int rc = avcodec_receive_frame(codec, frame);
        if (rc >= 0) {
            // This is an upper bound, so the buffer grows to it first and is then cut to what was
            // converted: with room for 1152 and 1100 delivered, the last 52 go again.
            const int room = swr_get_out_samples(swr, frame->nb_samples);
            const size_t base = pcm.size();
            pcm.resize(base + static_cast<size_t>(std::max(room, 0)) * frame_bytes);
            uint8_t* out = pcm.data() + base;
            const int got = swr_convert(swr, &out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            pcm.resize(base + static_cast<size_t>(std::max(got, 0)) * frame_bytes);
            continue;
        }
        if (rc == AVERROR_EOF) break;
        if (rc != AVERROR(EAGAIN)) {
            ok = FailCode(why, "decoding the sound", rc);
            break;
        }
        // The end was already announced, so a decoder that still asks for input has nothing more
        // to give.
        if (draining) break;
        rc = av_read_frame(format.get(), packet);
        if (rc < 0) {
            draining = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
    }
    // The loop tests the limit only between frames, so the last one can run past it.
    if (pcm.size() > limit) pcm.resize(limit);
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    return ok;
}

}  // namespace video
