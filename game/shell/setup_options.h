#pragma once
// The player's settings: one record with built-in defaults, read once at start-up from
// "setup.cfg" in the working directory and written back whole when a setting changes.

#include <atomic>
#include <cstddef>
#include <cstdint>

struct SetupOptions {
    static constexpr size_t kPlayerNameSize = 44;
    static constexpr size_t kOvPlayerNameSize = 200;
    // What the file can put into the player name.
    static constexpr size_t kPlayerNameTaken = 24;
    static constexpr int kMaxVolume = 65535;
    static constexpr int kPaletteCount = 6;
    static constexpr int kResolutionCount = 4;

    uint8_t palette = 1;      // 0..5: "data\gfx\pal%d.bbm"
    uint8_t musicType = 2;    // 0 no music
    int32_t soundVolume = 65520;
    int32_t midiVolume = 49140;
    int32_t cdVolume = 26208;
    char playerName[kPlayerNameSize] = "NoName";
    char ovPlayerName[kOvPlayerNameSize] = "Unknown";
    uint16_t mouseSpeed = 15;  // percent = mouseSpeed x 10 + 5
    int32_t autosave = 0;
    int32_t scrolling = 0;
    uint8_t resolution = 1;    // row of the screen-mode table
    int32_t language = 0;
    int32_t videoX = 0;
    int32_t videoY = 0;
    int32_t videoFlag = 0;     // 1: the first intro video on every second row
    void* mciPlayer = nullptr; // never set by the game
    uint16_t currentTrack = 0; // music track 0..4
};

extern SetupOptions g_setupOptions;

// The music's track-ended flag, kept beside the record: set by the stream's end callback
// on the mixer thread, taken by the idle step on the main thread.
inline std::atomic<uint8_t> g_musicTrackEnded{0};

struct SetupKeyword {
    const char* keyword;
    uint16_t id;
};
inline constexpr size_t kSetupKeywordCount = 14;
extern const SetupKeyword kSetupKeywords[kSetupKeywordCount];

// Reads "setup.cfg"; fields the file does not name keep their values.
void ReadSetupCfg();
// Rewrites "setup.cfg" from the record.
void WriteSetupCfg();

// The same on a given file, and on text already in memory.
void ReadSetupCfgFrom(const char* path, SetupOptions& options);
void WriteSetupCfgTo(const char* path, const SetupOptions& options);
void ParseSetupText(const char* text, size_t size, SetupOptions& options);
