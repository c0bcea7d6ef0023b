/*
 * Decodes run-length coded PCX pictures, shrinks their colours to block means and measures how far
 * two such reductions differ. ReadPcx yields the full-size RGB bytes that Reduce takes; ReadPpm
 * and WritePpm load and store the reduced frames, one PPM pixel per block. Compare works on two
 * reduced frames, whichever way they were made.
 */
#include "tests/support/frame_reference.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

bool ReadPcx(const std::string& path, int& width, int& height, std::vector<uint8_t>& indexes, std::vector<uint8_t>& rgb)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A 128-byte header in front, and 769 bytes at the end: one marker byte and 256 colours of 3
    // bytes.
    if (d.size() < 128 + 769) return false;
    // The header holds the last column, low byte first: 0x3F 0x01 is 319, so the width is 320.
    width = (d[8] | d[9] << 8) + 1;
    height = (d[10] | d[11] << 8) + 1;
    const int perLine = d[66] | d[67] << 8;
    const uint8_t* palette = d.data() + d.size() - 768;
    rgb.assign(size_t(width) * height * 3, 0);
    indexes.assign(size_t(width) * height, 0);
    size_t at = 128;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < perLine) {
            if (at >= d.size() - 769) return false;
            uint8_t b = d[at++];
            int run = 1;
            if (b >= 192) {
                // A byte from 192 up is a run length: 195, 7 stands for three pixels of index 7.
                // An index of 192 or more therefore needs a run of its own, such as 193, 200.
                run = b - 192;
                b = d[at++];
            }
            // Lines may be padded to perLine bytes; the padding is decoded to keep the place in
            // the data but is not stored.
            for (int k = 0; k < run; ++k, ++x)
                if (x < width) {
                    indexes[size_t(y) * width + x] = b;
                    for (int c = 0; c < 3; ++c) rgb[(size_t(y) * width + x) * 3 + c] = palette[3 * b + c];
                }
        }
    }
    return true;
}

ReducedFrame Reduce(int width, int height, const std::vector<uint8_t>& rgb)
{
    ReducedFrame r;
    // Part blocks are dropped: a width of 20 gives 2 blocks and leaves the last 4 columns out.
    r.width = width / 8;
    r.height = height / 8;
    r.rgb.assign(size_t(r.width) * r.height * 3, 0);
    for (int by = 0; by < r.height; ++by)
        for (int bx = 0; bx < r.width; ++bx)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) sum += rgb[((size_t(by) * 8 + y) * width + bx * 8 + x) * 3 + c];
                r.rgb[(size_t(by) * r.width + bx) * 3 + c] = uint8_t(sum / 64);
            }
    return r;
}

bool ReadPpm(const std::string& path, ReducedFrame& out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int w = 0, h = 0, max = 0;
    // The fgetc takes the single whitespace byte after the maximum; left in, it would shift every
    // colour by one byte.
    const bool header = std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && std::fgetc(f) != EOF;
    out.width = w;
    out.height = h;
    out.rgb.assign(size_t(w) * h * 3, 0);
    const bool ok = header && w > 0 && h > 0 && std::fread(out.rgb.data(), 1, out.rgb.size(), f) == out.rgb.size();
    std::fclose(f);
    return ok;
}

bool WritePpm(const std::string& path, const ReducedFrame& frame)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", frame.width, frame.height);
    const bool ok = std::fwrite(frame.rgb.data(), 1, frame.rgb.size(), f) == frame.rgb.size();
    // fclose comes first so that the file is closed even after a failed write; it also reports
    // errors of the last buffered bytes.
    return std::fclose(f) == 0 && ok;
}

FrameDifference Compare(const ReducedFrame& a, const ReducedFrame& b, int firstColumn)
{
    FrameDifference d;
    // Frames that cannot be compared get the worst score. Past this test at least one block is
    // counted, so the divisions below never meet 0.
    if (a.width != b.width || a.height != b.height || a.rgb.empty() || firstColumn >= a.width) return {255, 1};
    double total = 0;
    int above = 0;
    size_t blocks = 0;
    for (size_t i = 0; i < size_t(a.width) * a.height; ++i) {
        if (int(i % size_t(a.width)) < firstColumn) continue;
        ++blocks;
        int largest = 0;
        for (int c = 0; c < 3; ++c) {
            const int diff = std::abs(int(a.rgb[3 * i + c]) - int(b.rgb[3 * i + c]));
            total += diff;
            if (diff > largest) largest = diff;
        }
        // A block counts once, by its worst channel: differences of 10, 41 and 0 count, while 40,
        // 40 and 40 do not.
        above += largest > 40;
    }
    d.meanDifference = total / double(blocks * 3);
    d.shareAbove40 = double(above) / double(blocks);
    return d;
}
