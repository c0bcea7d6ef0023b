// A video read as the video player reads one: its header, the palette, the first frames and
// the sound track.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_session.h"
#include "platform/video/video_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteScratchFile(data, size, "input.avi");
    std::string why;
    auto video = video::VideoFile::Open(path, &why);
    if (!video) return 0;
    video::Palette palette;
    video->ReadPalette(palette, &why);
    const video::VideoInfo& info = video->Info();
    std::vector<uint8_t> frame(static_cast<size_t>(info.width) * info.height);
    for (uint32_t f = 0; f < info.frameCount && f < 3; ++f) {
        if (!video->ReadFrame(f, frame.data(), &why)) break;
    }
    std::vector<uint8_t> pcm;
    video->ReadAudio(pcm, &why);
    return 0;
}
