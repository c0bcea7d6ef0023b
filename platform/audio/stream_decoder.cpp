/*
 * Turns one audio stream of a media file into interleaved 16-bit stereo at a fixed output rate.
 * Open builds the FFmpeg objects through Setup. Read then pulls: when pending_ runs empty it calls
 * DecodeMore, which feeds packets to the codec and sends the frames through Convert, whose output
 * lands in pending_. flushed_ says that the codec was told no more packets come, ended_ that no
 * more samples will be made; Rewind clears both along with the buffer.
 */
#include "platform/audio/stream_decoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace audio {

// Owns the FFmpeg objects. Each free call accepts a member that is still null, so a Setup that
// stops halfway is cleaned up by dropping the decoder.
struct StreamDecoder::Context {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream_index = -1;
    // What the resampler was set up to read.
    int in_format = AV_SAMPLE_FMT_NONE;
    int in_rate = 0;
    int in_channels = 0;

    ~Context()
    {
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

std::unique_ptr<StreamDecoder> StreamDecoder::Open(const std::string& path, int output_rate)
{
    if (output_rate <= 0) return nullptr;
    std::unique_ptr<StreamDecoder> d(new StreamDecoder());
    if (!d->Setup(path, output_rate)) return nullptr;
    return d;
}

StreamDecoder::~StreamDecoder() = default;

bool StreamDecoder::Setup(const std::string& path, int output_rate)
{
    output_rate_ = output_rate;
    ctx_ = std::make_unique<Context>();
    Context& c = *ctx_;
    // The decoder warns on every packet that holds several ADPCM blocks, as the music's do;
    // such warnings are no concern of the player's, and failures are reported by the caller.
    av_log_set_level(AV_LOG_ERROR);
    if (avformat_open_input(&c.format, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(c.format, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    c.stream_index = av_find_best_stream(c.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (c.stream_index < 0 || !codec) return false;
    c.codec = avcodec_alloc_context3(codec);
    if (!c.codec) return false;
    if (avcodec_parameters_to_context(c.codec, c.format->streams[c.stream_index]->codecpar) < 0)
        return false;
    if (avcodec_open2(c.codec, codec, nullptr) < 0) return false;
    c.packet = av_packet_alloc();
    c.frame = av_frame_alloc();
    if (!c.packet || !c.frame) return false;
    return SetupResampler();
}

bool StreamDecoder::SetupResampler(const AVFrame* like)
{
    Context& c = *ctx_;
    swr_free(&c.swr);
    const AVChannelLayout& given = like ? like->ch_layout : c.codec->ch_layout;
    const int format = like ? like->format : c.codec->sample_fmt;
    const int rate = like ? like->sample_rate : c.codec->sample_rate;
    if (rate <= 0 || given.nb_channels <= 0) return false;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout in_layout;
    // An unspecified order carries just a channel count, so the default layout for that count
    // stands in, such as plain stereo for 2.
    if (given.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in_layout, given.nb_channels);
    else if (av_channel_layout_copy(&in_layout, &given) < 0)
        return false;
    int rc = swr_alloc_set_opts2(&c.swr, &stereo, AV_SAMPLE_FMT_S16, output_rate_, &in_layout,
                                 static_cast<AVSampleFormat>(format), rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    if (rc < 0 || !c.swr || swr_init(c.swr) < 0) return false;
    c.in_format = format;
    c.in_rate = rate;
    c.in_channels = given.nb_channels;
    return true;
}

// A stream may change its channel count, sample format or rate between frames (joined
// or damaged files); the resampler reads every frame as what it was set up for.
bool StreamDecoder::ResamplerTakes(const AVFrame& frame) const
{
    const Context& c = *ctx_;
    return frame.format == c.in_format && frame.sample_rate == c.in_rate &&
           frame.ch_layout.nb_channels == c.in_channels;
}

void StreamDecoder::Convert(const uint8_t* const* planes, int in_frames)
{
    Context& c = *ctx_;
    if (!c.swr) return;  // a failed set-up (after a rewind) decodes nothing
    int room = swr_get_out_samples(c.swr, in_frames);
    if (room <= 0) return;
    // Storage is reused only once everything in it was read; otherwise new samples go behind the
    // unread ones.
    if (pending_pos_ == pending_.size()) {
        pending_.clear();
        pending_pos_ = 0;
    }
    size_t base = pending_.size();
    pending_.resize(base + static_cast<size_t>(room) * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(pending_.data() + base);
    int got = swr_convert(c.swr, &out, room, const_cast<const uint8_t**>(planes), in_frames);
    // Trims the upper bound to what came out: with base 0, room 1200 and got 1114, the buffer goes
    // from 2400 samples to 2228. An error counts as 0 frames.
    pending_.resize(base + static_cast<size_t>(std::max(got, 0)) * 2);
}

void StreamDecoder::DecodeMore()
{
    Context& c = *ctx_;
    while (!ended_) {
        // The codec is emptied before it is fed: a packet is sent only after it has answered
        // EAGAIN, when it is ready to take one.
        int rc = avcodec_receive_frame(c.codec, c.frame);
        if (rc == 0) {
            if (!ResamplerTakes(*c.frame)) {
                Convert(nullptr, 0);  // what the old resampler still holds
                if (!SetupResampler(c.frame)) {
                    av_frame_unref(c.frame);
                    ended_ = true;
                    return;
                }
            }
            Convert(c.frame->extended_data, c.frame->nb_samples);
            av_frame_unref(c.frame);
            // The resampler may hold back a short frame entirely, so the loop goes on until
            // samples appear or the stream ends.
            if (pending_pos_ < pending_.size()) return;
            continue;
        }
        if (rc == AVERROR_EOF) {
            // The resampler may still hold a few frames.
            Convert(nullptr, 0);
            ended_ = true;
            return;
        }
        if (rc != AVERROR(EAGAIN)) {
            ended_ = true;
            return;
        }
        // EAGAIN after the flush brings nothing more; without this stop the loop could read and
        // flush forever.
        if (flushed_) {
            ended_ = true;
            return;
        }
        if (av_read_frame(c.format, c.packet) < 0) {
            // A null packet puts the codec into draining: later calls hand out its delayed frames
            // and then AVERROR_EOF. A failed read and the end of the file both come through here.
            avcodec_send_packet(c.codec, nullptr);
            flushed_ = true;
            continue;
        }
        if (c.packet->stream_index == c.stream_index) avcodec_send_packet(c.codec, c.packet);
        av_packet_unref(c.packet);
    }
}

size_t StreamDecoder::Read(int16_t* out, size_t frames)
{
    size_t done = 0;
    while (done < frames) {
        if (pending_pos_ == pending_.size()) {
            if (ended_) break;
            DecodeMore();
            continue;
        }
        // Two samples make a frame: with 10 samples unread and 3 frames wanted, have is 5, take is
        // 3 and pending_pos_ moves by 6.
        size_t have = (pending_.size() - pending_pos_) / 2;
        size_t take = std::min(have, frames - done);
        std::memcpy(out + done * 2, pending_.data() + pending_pos_, take * 2 * sizeof(int16_t));
        pending_pos_ += take * 2;
        done += take;
    }
    return done;
}

bool StreamDecoder::Rewind()
{
    Context& c = *ctx_;
    // The second attempt leaves the choice of stream to FFmpeg. If both fail, the buffer and the
    // flags stay as they were.
    if (av_seek_frame(c.format, c.stream_index, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(c.format, -1, INT64_MIN, 0, 0, 0) < 0)
        return false;
    // Needed after draining, since a codec that has reported its end takes no new packets until it
    // is flushed.
    avcodec_flush_buffers(c.codec);
    pending_.clear();
    pending_pos_ = 0;
    ended_ = false;
    flushed_ = false;
    // A fresh resampler drops samples held from before the rewind and returns to the input format
    // the codec context holds.
    return SetupResampler();
}

}  // namespace audio
