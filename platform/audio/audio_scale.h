#pragma once
// The one place where callers' volume and pan scales meet the mixer's.
//
// The mixer works on 0..255 volumes and 0..255 pans (0 left, 128 centre, 255 right).
// Effects and speech describe loudness as a level in hundredths of a decibel
// (0 = full, -1000 = -10 dB, -10000 and below = silent) and direction as a balance
// in the same unit (0 centre; positive dims the left side, negative the right).

namespace audio {

// 255 x 10^(level / 2000), rounded; 0 and above is 255.
int VolumeFromLevel(int hundredths_db);
// The pan whose quieter side is dimmed by |balance| hundredths of a decibel.
int PanFromBalance(int hundredths_db);
// Left and right gains 0..256 of a pan; kPanStereo (-1) gives full gain on both sides.
void PanGains(int pan, int* left, int* right);

}  // namespace audio
