#pragma once
// Frames compared by eye-checked references: a picture reduced to 8 x 8 block means of its
// colours, and the tolerant measure by which two such pictures count as the same.

#include <cstdint>
#include <string>
#include <vector>

struct ReducedFrame {
    int width = 0;   // in blocks
    int height = 0;
    std::vector<uint8_t> rgb;  // block means, 3 bytes per block
};

// The pixels of a PCX file as hmsim and the game write them: palette indexes and their
// colours; false on a bad file.
bool ReadPcx(const std::string& path, int& width, int& height, std::vector<uint8_t>& indexes,
             std::vector<uint8_t>& rgb);
ReducedFrame Reduce(int width, int height, const std::vector<uint8_t>& rgb);
bool ReadPpm(const std::string& path, ReducedFrame& out);
bool WritePpm(const std::string& path, const ReducedFrame& frame);

struct FrameDifference {
    double meanDifference = 0;   // mean absolute difference over all block channels
    double shareAbove40 = 0;     // share of blocks whose largest channel difference is above 40
};
// Blocks left of `firstColumn` (in blocks) are not compared.
FrameDifference Compare(const ReducedFrame& a, const ReducedFrame& b, int firstColumn = 0);
