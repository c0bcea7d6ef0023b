// The test lobby's set-up for tools/lobbyd: lobby/lobby.cfg and the files it
// serves, among them the rank-icon picture (24 cells of 28 x 14, stacked).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/video_writer.h"
#include "tools/hmdata/data_out.h"

namespace {

constexpr int kCellWidth = 28;
constexpr int kCellHeight = 14;
constexpr int kCells = 24;

// The file names here must match those WriteLobby and WriteBanner write under lobby\files. Two
// tabs in a row keep an empty field, so the fields after it hold their places.
const char kLobbyConfig[] =
    "# lobbyd's lobby: fields are separated by tabs\n"
    "game\tHRTW\n"
    "room\tHearthmoor\t\t0\t100\n"
    "room\tMarket Square\t\t0\t100\n"
    "room\tRiverside\t\t0\t100\n"
    "room\tMoot Hall\toak\t0x40\t100\n"
    "room\tWatchtower\t\t4\t100\n"
    "room\tFull\t\t0\t1\n"
    "icon\t0\tHRTW\t0\n"
    "icon\t4\top\t1\n"
    "icon\t0\tOVX1\t12\n"
    "rank\tranks.bmp\n"
    "servers\tlocalhost;127.0.0.1\n"
    "motd\tWelcome to the Hearthmoor lobby\n"
    "announce\tnotes.txt\tLobby notes\n"
    "announce\thearthmoor.bnk\tHearthmoor banner\n"
    "operator\tWarden\n"
    "welcome\tWelcome to Hearthmoor\n"
    "update-host\tlocalhost\n";

const char kNotes[] = "Hearthmoor lobby notes: be kind, trade fairly, build walls.\n";

// Low byte first, whatever the machine's own order: 0x1234 goes out as 34 12. Bits above the low
// sixteen are dropped.
void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// Cells 0-7 user marks, 8 none (black), 9-11 unused, 12-23 ranks as rising bars.
uint32_t CellPixel(int cell, int x, int y)
{
    static const uint32_t marks[8] = {0x3060C0, 0xC03030, 0x30A040, 0xD0B020, 0x8040C0, 0x40C0C0, 0xC07020, 0xA0A0A0};
    const bool border = x == 0 || y == 0 || x == kCellWidth - 1 || y == kCellHeight - 1;
    if (cell < 8) return border ? 0x202020 : marks[cell];
    if (cell < 12) return cell == 8 ? 0 : 0x181818;
    const int rank = cell - 12;
    const int bar = 1 + rank; // 1 to 12 rows
    // Each rank takes 8 off red and 4 off green. At rank 11 the colour is 0x787440, so no channel
    // borrows from its neighbour.
    return y >= kCellHeight - 1 - bar && x > 2 && x < kCellWidth - 3 ? 0xD0A040 - 0x080400 * rank : 0x101820;
}

std::vector<uint8_t> RankPicture()
{
    const int width = kCellWidth;
    const int height = kCellHeight * kCells;
    // Rows of a BMP are padded to a multiple of four bytes. 28 pixels take 84 bytes, which needs
    // no padding, but another cell width might.
    const int stride = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> out = {'B', 'M'};
    // File size: 54 bytes of headers plus 84 * 336 bytes of pixels, 28278 in all.
    PutU32(out, static_cast<uint32_t>(54 + stride * height));
    PutU32(out, 0);
    // The pixels start after the 14-byte file header and the 40-byte info header.
    PutU32(out, 54);
    PutU32(out, 40);
    PutU32(out, static_cast<uint32_t>(width));
    // A positive height declares the rows bottom-up, which the loop below has to follow.
    PutU32(out, static_cast<uint32_t>(height));
    PutU16(out, 1);
    PutU16(out, 24);
    // Compression, image size, both resolutions and the two colour counts, where zero is valid for
    // plain 24-bit pixels.
    for (int i = 0; i < 6; ++i) PutU32(out, 0);
    // Bottom row first.
    for (int row = height - 1; row >= 0; --row) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = CellPixel(row / kCellHeight, x, row % kCellHeight);
            // BMP stores blue first: 0x3060C0 becomes C0 60 30.
            out.push_back(static_cast<uint8_t>(p));
            out.push_back(static_cast<uint8_t>(p >> 8));
            out.push_back(static_cast<uint8_t>(p >> 16));
        }
        out.insert(out.end(), static_cast<size_t>(stride - width * 3), 0);
    }
    return out;
}

constexpr int kBannerWidth = 468;
constexpr int kBannerHeight = 60;
constexpr int kBannerFrames = 8;

// The lobby's banner: eight frames, a light band sweeping over dark stripes, so each frame
// differs from the one before it.
bool WriteBanner(const DataOut& out)
{
    const std::string path = "lobby\\files\\hearthmoor.bnk";
    video::WriterOptions options;
    options.codec = video::VideoCodec::RawPal8;
    options.width = kBannerWidth;
    options.height = kBannerHeight;
    options.framesPerSecond = 1;
    video::Palette palette{};
    // All three channels rise with the index and end at 231, 157 and 83, within a byte, so a
    // pixel's index works as its brightness.
    for (int i = 0; i < 256; ++i)
        palette[static_cast<size_t>(i)] = {static_cast<uint8_t>(40 + i * 3 / 4), static_cast<uint8_t>(30 + i / 2),
                                           static_cast<uint8_t>(20 + i / 4)};
    std::string why;
    auto writer = video::VideoWriter::Open(out.PathOf(path).string(), options, &why);
    if (!writer) return DataOut::Fail(path, why);
    // One buffer serves all frames; the loops set every pixel again before each AddFrame.
    std::vector<uint8_t> pixels(static_cast<size_t>(kBannerWidth) * kBannerHeight);
    for (int f = 0; f < kBannerFrames; ++f) {
        // Multiplying first keeps the half pixel of 468 / 8 = 58.5 from adding up: frame 2 starts
        // at 117, not 116.
        const int band = f * kBannerWidth / kBannerFrames;
        for (int y = 0; y < kBannerHeight; ++y)
            for (int x = 0; x < kBannerWidth; ++x) {
                const bool lit = x >= band && x < band + kBannerWidth / kBannerFrames;
                // Lit pixels run from 200 to 242 and repeat every eight rows. The rest are
                // 12-pixel checks of 20 and 80, so the band stands out everywhere.
                pixels[static_cast<size_t>(y) * kBannerWidth + x] =
                    static_cast<uint8_t>(lit ? 200 + (y % 8) * 6 : ((x / 12 + y / 12) % 2) * 60 + 20);
            }
        if (!writer->AddFrame(pixels.data(), palette, &why)) return DataOut::Fail(path, why);
    }
    // Fail is reached only when Finish returns false, with the reason Finish left in why.
    return writer->Finish(&why) || DataOut::Fail(path, why);
}

} // namespace

bool WriteLobby(const DataOut& out)
{
    // Going through a string leaves out the literal's closing zero, which would otherwise end up
    // in the file.
    const std::string config(kLobbyConfig);
    const std::string notes(kNotes);
    // The chain stops at the first write that fails, and files written before it stay.
    return out.WriteBytes("lobby\\lobby.cfg", std::vector<uint8_t>(config.begin(), config.end())) &&
           out.WriteBytes("lobby\\files\\notes.txt", std::vector<uint8_t>(notes.begin(), notes.end())) &&
           out.WriteBytes("lobby\\files\\ranks.bmp", RankPicture()) && WriteBanner(out);
}
