/*
 * Turns 8-bit palettised pictures and one block of PCM sound into an AVI file through FFmpeg. Open
 * runs Setup, which opens the encoders, then the file, and writes the header. Each AddFrame
 * encodes one picture and brings the sound up to the same moment; Finish writes the rest of the
 * sound, flushes the encoders and closes the file. Packets of both streams leave through Drain,
 * and one AVFrame and one AVPacket serve pictures and sound in turn. SetAudio belongs before the
 * first AddFrame, so that the sound is interleaved from the start.
 */
#include "platform/video/video_writer.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace video {

namespace {

AVCodecID VideoCodecId(VideoCodec codec)
{
    switch (codec) {
    case VideoCodec::Zmbv: return AV_CODEC_ID_ZMBV;
    case VideoCodec::RawPal8: return AV_CODEC_ID_RAWVIDEO;
    case VideoCodec::Msvideo1: return AV_CODEC_ID_MSVIDEO1;
    }
    // Reached only by a value outside the enum; no encoder is found for it and Setup fails.
    return AV_CODEC_ID_NONE;
}

}  // namespace

// Owns the FFmpeg objects of one file. The two streams belong to the format context and are freed
// with it.
struct VideoWriter::Context {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Counts one sample per channel as one. It is both the read position in the sound block and
    // the timestamp of the next sound frame.
    int64_t audio_samples = 0;

    ~Context()
    {
        // The file handle hangs on the format context, so it is closed first. After Finish it is
        // already null, and the calls below accept null, so a Setup that stopped halfway cleans up
        // too.
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

VideoWriter::VideoWriter() : ctx_(std::make_unique<Context>()) {}
VideoWriter::~VideoWriter() = default;

std::unique_ptr<VideoWriter> VideoWriter::Open(const std::string& path, const WriterOptions& options, std::string* why)
{
    std::unique_ptr<VideoWriter> writer(new VideoWriter());
    if (!writer->Setup(path, options, why)) return nullptr;
    return writer;
}

bool VideoWriter::Setup(const std::string& path, const WriterOptions& options, std::string* why)
{
    options_ = options;
    Context& c = *ctx_;
    // The rate must be above zero because WriteAudioUpTo divides by it.
    if (options.width <= 0 || options.height <= 0 || options.framesPerSecond <= 0) return Fail(why, "bad video size or rate");
    int rc = avformat_alloc_output_context2(&c.format, nullptr, "avi", path.c_str());
    if (rc < 0 || !c.format) return FailCode(why, "cannot make the file", rc);
    c.format->flags |= AVFMT_FLAG_BITEXACT;

    const AVCodec* encoder = avcodec_find_encoder(VideoCodecId(options.codec));
    if (!encoder) return Fail(why, "no video encoder");
    c.video = avcodec_alloc_context3(encoder);
    c.video_stream = avformat_new_stream(c.format, nullptr);
    c.frame = av_frame_alloc();
    c.packet = av_packet_alloc();
    if (!c.video || !c.video_stream || !c.frame || !c.packet) return Fail(why, "out of memory");
    c.video->width = options.width;
    c.video->height = options.height;
    // One tick per picture, so the frame number serves as the timestamp.
    c.video->time_base = {1, options.framesPerSecond};
    c.video->framerate = {options.framesPerSecond, 1};
    c.video->pix_fmt = options.codec == VideoCodec::Msvideo1 ? AV_PIX_FMT_RGB555LE : AV_PIX_FMT_PAL8;
    c.video->flags |= AV_CODEC_FLAG_BITEXACT;
    // A short motion search: the default range makes writing a video take seconds.
    c.video->me_range = 1;
    if ((rc = avcodec_open2(c.video, encoder, nullptr)) < 0) return FailCode(why, "cannot open the video encoder", rc);
    // Copied only after the encoder is open, since opening can fill in data that the header needs.
    avcodec_parameters_from_context(c.video_stream->codecpar, c.video);
    c.video_stream->time_base = c.video->time_base;
    c.video_stream->avg_frame_rate = c.video->framerate;

    if (options.audio.present) {
        const AudioInfo& a = options.audio;
        const AVCodec* pcm = avcodec_find_encoder(a.bits == 8 ? AV_CODEC_ID_PCM_U8 : AV_CODEC_ID_PCM_S16LE);
        c.audio = pcm ? avcodec_alloc_context3(pcm) : nullptr;
        c.audio_stream = avformat_new_stream(c.format, nullptr);
        if (!c.audio || !c.audio_stream) return Fail(why, "no sound encoder");
        c.audio->sample_fmt = a.bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
        c.audio->sample_rate = a.rate;
        av_channel_layout_default(&c.audio->ch_layout, a.channels);
        c.audio->time_base = {1, a.rate};
        c.audio->flags |= AV_CODEC_FLAG_BITEXACT;
        if ((rc = avcodec_open2(c.audio, pcm, nullptr)) < 0) return FailCode(why, "cannot open the sound encoder", rc);
        avcodec_parameters_from_context(c.audio_stream->codecpar, c.audio);
        c.audio_stream->time_base = c.audio->time_base;
    }
    // Opened after the encoders, so a refused size or format does not truncate an existing file.
    if ((rc = avio_open(&c.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return FailCode(why, "cannot write the file", rc);
    if ((rc = avformat_write_header(c.format, nullptr)) < 0) return FailCode(why, "cannot write the header", rc);
    return true;
}

bool VideoWriter::Drain(AVCodecContext* codec, AVStream* stream, std::string* why)
{
    Context& c = *ctx_;
    for (;;) {
        int rc = avcodec_receive_packet(codec, c.packet);
        // The encoder wants more input, or has been flushed and is empty: both are the normal end
        // of the loop.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return FailCode(why, "encoding", rc);
        // Writing the header may change a stream's time base, so encoder ticks are converted here.
        av_packet_rescale_ts(c.packet, codec->time_base, stream->time_base);
        c.packet->stream_index = stream->index;
        // Takes over the packet's data and leaves the packet blank for the next round.
        rc = av_interleaved_write_frame(c.format, c.packet);
        if (rc < 0) return FailCode(why, "writing", rc);
    }
}

bool VideoWriter::AddFrame(const uint8_t* pixels, const Palette& palette, std::string* why)
{
    Context& c = *ctx_;
    if (finished_) return Fail(why, "already finished");
    // The encoder may still hold the previous buffer, so each picture gets a new one instead of
    // overwriting it.
    av_frame_unref(c.frame);
    c.frame->format = c.video->pix_fmt;
    c.frame->width = options_.width;
    c.frame->height = options_.height;
    int rc = av_frame_get_buffer(c.frame, 0);
    if (rc < 0) return FailCode(why, "frame buffer", rc);
    const int w = options_.width;
    for (int y = 0; y < options_.height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * w;
        // FFmpeg may pad its rows beyond the width, hence the copy row by row.
        uint8_t* out = c.frame->data[0] + static_cast<ptrdiff_t>(y) * c.frame->linesize[0];
        if (options_.codec != VideoCodec::Msvideo1) {
            std::memcpy(out, row, w);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const Rgb& p = palette[row[x]];
            // Five bits per colour, red highest: (255, 128, 8) gives 31, 16 and 1, which is
            // 0x7E01, stored as 01 7E.
            const uint16_t v = static_cast<uint16_t>(((p.r >> 3) << 10) | ((p.g >> 3) << 5) | (p.b >> 3));
            out[2 * x] = static_cast<uint8_t>(v);
            out[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        }
    }
    if (options_.codec != VideoCodec::Msvideo1) {
        // A PAL8 frame carries its 256 colours in the second plane as 32-bit ARGB, here with full
        // alpha.
        uint32_t* argb = reinterpret_cast<uint32_t*>(c.frame->data[1]);
        for (int i = 0; i < 256; ++i)
            argb[i] = 0xFF000000u | (uint32_t{palette[i].r} << 16) | (uint32_t{palette[i].g} << 8) | palette[i].b;
    }
    c.frame->pts = frames_++;
    if ((rc = avcodec_send_frame(c.video, c.frame)) < 0) return FailCode(why, "encoding", rc);
    // The count already includes this picture, so the sound reaches the picture's end.
    return Drain(c.video, c.video_stream, why) && WriteAudioUpTo(frames_, why);
}

bool VideoWriter::WriteAudioUpTo(int64_t video_frames, std::string* why)
{
    Context& c = *ctx_;
    if (!c.audio) return true;
    const AudioInfo& a = options_.audio;
    const size_t frame_bytes = static_cast<size_t>(a.channels) * (a.bits / 8);
    // Worked out from the total each time, so rounding does not add up: 22050 Hz at 24 frames per
    // second gives 918 after one picture and 1837 after two. An incomplete last sample is dropped.
    const size_t target =
        std::min(audio_.size() / frame_bytes, static_cast<size_t>(video_frames * a.rate / options_.framesPerSecond));
    while (static_cast<size_t>(c.audio_samples) < target) {
        const int count = static_cast<int>(std::min<size_t>(target - c.audio_samples, 4096));
        av_frame_unref(c.frame);
        c.frame->format = c.audio->sample_fmt;
        c.frame->sample_rate = a.rate;
        c.frame->nb_samples = count;
        av_channel_layout_copy(&c.frame->ch_layout, &c.audio->ch_layout);
        int rc = av_frame_get_buffer(c.frame, 0);
        if (rc < 0) return FailCode(why, "sound buffer", rc);
        std::memcpy(c.frame->data[0], audio_.data() + c.audio_samples * frame_bytes, count * frame_bytes);
        c.frame->pts = c.audio_samples;
        c.audio_samples += count;
        if ((rc = avcodec_send_frame(c.audio, c.frame)) < 0) return FailCode(why, "encoding the sound", rc);
        if (!Drain(c.audio, c.audio_stream, why)) return false;
    }
    return true;
}

bool VideoWriter::Finish(std::string* why)
{
    Context& c = *ctx_;
    if (finished_) return true;
    // Set before the flush, because a flushed encoder takes no more pictures.
    finished_ = true;
    const int64_t all = c.audio ? static_cast<int64_t>(audio_.size()) : 0;  // more frames than samples
    // The rate cancels out in WriteAudioUpTo, leaving bytes times sample rate, so the minimum
    // there is the block's end.
    if (!WriteAudioUpTo(all * options_.framesPerSecond, why)) return false;
    // A null frame starts the flush; Drain then runs until the encoder reports its end.
    avcodec_send_frame(c.video, nullptr);
    if (!Drain(c.video, c.video_stream, why)) return false;
    if (c.audio) {
        avcodec_send_frame(c.audio, nullptr);
        if (!Drain(c.audio, c.audio_stream, why)) return false;
    }
    // The trailer still writes to the file, so closing comes after it.
    int rc = av_write_trailer(c.format);
    if (rc < 0) return FailCode(why, "writing the index", rc);
    rc = avio_closep(&c.format->pb);
    if (rc < 0) return FailCode(why, "closing the file", rc);
    return true;
}

}  // namespace video
