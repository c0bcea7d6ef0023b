/*
 * Decodes a banner with FFmpeg and hands out its frames as RGB565 in an endless round. Open builds
 * the demuxer, decoder, frame and packet in a Context and checks the stream's size; NextFrame then
 * lets Decode fill the shared frame and converts it into the caller's buffer. The file position,
 * the decoder and the frame carry over from call to call, so calls on one reader must not overlap.
 */
#include "platform/video/banner_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswscale/swscale.h>
}

#include "platform/os/path.h"
#include "platform/video/video_file.h"

namespace video {

struct BannerReader::Context {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    int stream = -1;
    // FFmpeg's free functions accept null, so a Context that Open left half built is released the
    // same way.
    ~Context()
    {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

BannerReader::BannerReader() : ctx_(std::make_unique<Context>()) {}
BannerReader::~BannerReader() = default;

std::unique_ptr<BannerReader> BannerReader::Open(const std::string& path, std::string* why)
{
    std::unique_ptr<BannerReader> reader(new BannerReader());
    Context& c = *reader->ctx_;
    // The banner formats only: nothing else a file might claim to be is probed.
    const AVInputFormat* avi = av_find_input_format("avi");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", "avi", 0);
    int rc = avi ? avformat_open_input(&c.format, os::ResolvePath(path).c_str(), avi, &options) : -1;
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&options);
    if (rc < 0) return Fail(why, "cannot open the banner: " + ErrorText(rc)), nullptr;
    if (avformat_find_stream_info(c.format, nullptr) < 0) return Fail(why, "cannot read the banner's streams"), nullptr;
    const AVCodec* decoder = nullptr;
    c.stream = av_find_best_stream(c.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (c.stream < 0 || !decoder) return Fail(why, "the banner has no video stream"), nullptr;
    const AVCodecParameters* p = c.format->streams[c.stream]->codecpar;
    if (p->width != kWidth || p->height != kHeight) return Fail(why, "the banner is not 468 x 60"), nullptr;
    c.codec = avcodec_alloc_context3(decoder);
    c.frame = av_frame_alloc();
    c.packet = av_packet_alloc();
    if (!c.codec || !c.frame || !c.packet) return Fail(why, "out of memory"), nullptr;
    if (avcodec_parameters_to_context(c.codec, p) < 0 || avcodec_open2(c.codec, decoder, nullptr) < 0)
        return Fail(why, "cannot open the banner's decoder"), nullptr;
    return reader;
}

bool BannerReader::Decode(std::string* why)
{
    Context& c = *ctx_;
    // One rewind is normal at the end of the animation. A second one without a frame in between
    // means the file yields none, so the loop ends instead of spinning.
    for (int rewinds = 0; rewinds < 2;) {
        int rc = avcodec_receive_frame(c.codec, c.frame);
        if (rc >= 0) return true;
        if (rc == AVERROR_EOF) {
            // Round again from the first frame.
            if (av_seek_frame(c.format, c.stream, 0, AVSEEK_FLAG_BACKWARD) < 0) return Fail(why, "cannot rewind");
            // A drained decoder reports end of file until it is flushed, so the seek alone would
            // not restart it.
            avcodec_flush_buffers(c.codec);
            ++rewinds;
            continue;
        }
        if (rc != AVERROR(EAGAIN)) return Fail(why, "decoding: " + ErrorText(rc));
        rc = av_read_frame(c.format, c.packet);
        if (rc < 0) {
            // A null packet starts draining: the decoder gives up the frames it still holds, then
            // reports AVERROR_EOF, which leads to the rewind above.
            avcodec_send_packet(c.codec, nullptr);
            continue;
        }
        if (c.packet->stream_index == c.stream) rc = avcodec_send_packet(c.codec, c.packet);
        av_packet_unref(c.packet);
        if (rc < 0 && rc != AVERROR(EAGAIN)) return Fail(why, "decoding: " + ErrorText(rc));
    }
    return Fail(why, "the banner has no frames");
}

bool BannerReader::NextFrame(uint8_t* dest, std::string* why)
{
    if (!dest) return Fail(why, "no frame buffer");
    if (!Decode(why)) return false;
    Context& c = *ctx_;
    // A frame of another size than the stream said is not drawn.
    if (c.frame->width != kWidth || c.frame->height != kHeight) return Fail(why, "a frame of another size");
    // The context is reused while the frames keep their pixel format. Source and target have the
    // same size, so the picture is converted but not scaled.
    c.sws = sws_getCachedContext(c.sws, kWidth, kHeight, static_cast<AVPixelFormat>(c.frame->format), kWidth, kHeight,
                                 AV_PIX_FMT_RGB565LE, SWS_POINT, nullptr, nullptr, nullptr);
    if (!c.sws) return Fail(why, "cannot convert the banner");
    uint8_t* planes[4] = {dest, nullptr, nullptr, nullptr};
    int pitches[4] = {kPitch, 0, 0, 0};
    sws_scale(c.sws, c.frame->data, c.frame->linesize, 0, kHeight, planes, pitches);
    return true;
}

}  // namespace video
