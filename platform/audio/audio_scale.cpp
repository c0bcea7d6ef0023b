/*
 * Converts hundredths of a decibel to the mixer's 0..255 volumes and pans, and pans to gains for
 * each side.
 */
#include "platform/audio/audio_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace audio {

namespace {

double GainFromLevel(int hundredths_db)
{
    if (hundredths_db >= 0) return 1.0;
    if (hundredths_db <= -10000) return 0.0;
    return std::pow(10.0, hundredths_db / 2000.0);
}

}  // namespace

int VolumeFromLevel(int hundredths_db)
{
    return static_cast<int>(std::lround(255.0 * GainFromLevel(hundredths_db)));
}

int PanFromBalance(int hundredths_db)
{
    // Under the pan law of PanGains the quieter side's gain is 2 x (distance to its edge) / 255.
    double quiet = GainFromLevel(-std::abs(hundredths_db));
    // For a balance of -600 the quiet gain is 0.501, giving 64, and PanGains turns pan 64 into 256
    // left and 128 right. For +600 the pan is mirrored to 191.
    int towards_edge = static_cast<int>(std::lround(quiet * 127.5));
    int pan = hundredths_db > 0 ? 255 - towards_edge : towards_edge;
    if (hundredths_db == 0) pan = 128;
    return std::clamp(pan, 0, 255);
}

void PanGains(int pan, int* left, int* right)
{
    if (pan < 0) {
        *left = 256;
        *right = 256;
        return;
    }
    pan = std::min(pan, 255);
    *left = std::min(256, (255 - pan) * 512 / 255);
    *right = std::min(256, pan * 512 / 255);
}

}  // namespace audio
