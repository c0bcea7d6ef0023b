/*
 * Reads and builds RIFF WAVE data in memory. ParseWav walks the chunks from byte 12, remembers the
 * format chunk and, at the first data chunk, checks that format and points the result into the
 * caller's bytes, which must therefore outlive it. MakeWav goes the other way and returns a new
 * buffer with a 44-byte header ahead of the samples.
 */
#include "platform/audio/wav_data.h"

#include <cstring>

namespace audio {

namespace {

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct Format {
    bool seen = false;
    uint16_t tag = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
};

bool ReadFormat(const uint8_t* body, uint32_t size, Format* f)
{
    // Longer format chunks are accepted and their extra bytes ignored.
    if (size < 16) return false;
    f->tag = Le16(body);
    f->channels = Le16(body + 2);
    f->rate = Le32(body + 4);
    f->bits = Le16(body + 14);
    f->seen = true;
    return true;
}

}  // namespace

bool ParseWav(const void* data, size_t size, WavData* out)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    Format format;
    size_t pos = 12;
    // pos never passes size, so the subtraction cannot wrap: it starts at 12 with size at least
    // 12, and a step beyond size leaves the loop.
    while (size - pos >= 8) {
        const uint8_t* head = bytes + pos;
        uint32_t claimed = Le32(head + 4);
        size_t body = pos + 8;
        uint32_t have = static_cast<uint32_t>(size - body < claimed ? size - body : claimed);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (!ReadFormat(bytes + body, have, &format)) return false;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!format.seen || format.tag != 1) return false;
            if (format.channels != 1 && format.channels != 2) return false;
            if (format.bits != 8 && format.bits != 16) return false;
            if (format.rate == 0 || format.rate > 384000) return false;
            out->rate = static_cast<int>(format.rate);
            out->channels = format.channels;
            out->bits = format.bits;
            out->pcm = bytes + body;
            // A frame is one sample per channel: 10 bytes of 16-bit stereo give 10 / 4 = 2 frames,
            // and the 2 bytes left over are not counted.
            out->frames = have / (format.channels * format.bits / 8);
            return true;
        }
        // Chunks are padded to an even size.
        size_t next = body + static_cast<size_t>(claimed) + (claimed & 1);
        // Stops on a chunk that runs past the end, and on a sum that wrapped where size_t is 32
        // bits wide.
        if (next <= pos || next > size) break;
        pos = next;
    }
    return false;
}

}  // namespace audio

namespace audio {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::vector<uint8_t> MakeWav(int rate, int channels, int bits, const void* pcm, size_t bytes)
{
    std::vector<uint8_t> out;
    uint32_t data = static_cast<uint32_t>(bytes);
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 36 is 4 for WAVE, 24 for the format chunk
    // and 8 for the data header. With 3 data bytes it is 36 + 3 + 1 = 40, in a file of 48.
    Put32(out, 36 + data + (data & 1));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, static_cast<uint16_t>(channels));
    Put32(out, static_cast<uint32_t>(rate));
    Put32(out, static_cast<uint32_t>(rate) * align);
    Put16(out, align);
    Put16(out, static_cast<uint16_t>(bits));
    PutTag(out, "data");
    Put32(out, data);
    const uint8_t* p = static_cast<const uint8_t*>(pcm);
    out.insert(out.end(), p, p + bytes);
    if (data & 1) out.push_back(0);
    return out;
}

}  // namespace audio
