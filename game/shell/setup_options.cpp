/*
 * Turns setup text into a settings record and back. Reading loads the file into memory, seeks an
 * exclamation mark, takes the word after it as a keyword, and lets that keyword's table row choose
 * how the value is read and checked. Writing replaces the file's content with lines in the same
 * form, so its output can be parsed again. Both directions work on a record given by the caller,
 * and the two setup.cfg wrappers at the end pass g_setupOptions.
 */
#include "game/shell/setup_options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sys/sys_file.h"
#include "world/core/text_scanner.h"

SetupOptions g_setupOptions;

// The reader acts on a row's position in this table, not on its id.
const SetupKeyword kSetupKeywords[kSetupKeywordCount] = {
    {"SOUND_VOLUME", 1}, {"MIDI_VOLUME", 2},     {"CD_VOLUME", 3},  {"MUSIC_TYPE", 4},
    {"SCREEN_MODE", 5},  {"PLAYER_NAME", 6},     {"OV_PLAYER_NAME", 7}, {"PALETTE", 8},
    {"MOUSE_SPEED", 9},  {"AUTOSAVE", 10},       {"SCROLLING", 11}, {"RESOLUTION", 12},
    {"LANGUAGE", 13},    {"VIDEO", 0},
};

namespace {

// These values are positions in kSetupKeywords, so both lists must keep the same order: VIDEO has
// id 0 there but is row 13 here. kNoRow follows the last row and equals kSetupKeywordCount.
enum Row {
    kSoundVolume, kMidiVolume, kCdVolume, kMusicType, kScreenMode, kPlayerName, kOvPlayerName,
    kPalette, kMouseSpeed, kAutosave, kScrolling, kResolution, kLanguage, kVideo, kNoRow,
};

constexpr size_t kWorkBuffer = TextScanner::kWordMax;

int FindRow(const char* word)
{
    for (size_t i = 0; i < kSetupKeywordCount; ++i)
        if (std::strcmp(word, kSetupKeywords[i].keyword) == 0) return static_cast<int>(i);
    return kNoRow;
}

// Copies at most `taken` characters and always leaves a terminator inside the field.
void CopyName(char* field, size_t field_size, const char* text, size_t taken)
{
    // One byte is held back for the terminator. A 30-character player name is cut to 24 by the
    // taken limit; with taken equal to the 200-byte field, at most 199 characters are copied.
    size_t n = std::min({std::strlen(text), taken, field_size - 1});
    std::memcpy(field, text, n);
    field[n] = 0;
}

int32_t ClampVolume(int32_t v) { return std::clamp(v, 0, SetupOptions::kMaxVolume); }

void ReadNumber(TextScanner& scan, SetupOptions& o, int row)
{
    int32_t v = 0;
    // Without a readable number the field keeps its value. Volumes are pulled into range, so 70000
    // becomes 65535, whereas an out-of-range palette or resolution is dropped and the earlier
    // value stays.
    if (!scan.ReadInt(v)) return;
    switch (row) {
    case kSoundVolume: o.soundVolume = ClampVolume(v); break;
    case kMidiVolume: o.midiVolume = ClampVolume(v); break;
    case kCdVolume: o.cdVolume = ClampVolume(v); break;
    case kMusicType: o.musicType = static_cast<uint8_t>(v); break;
    case kPalette:
        // A brightness without a palette file would leave the game without colours.
        if (v >= 0 && v < SetupOptions::kPaletteCount) o.palette = static_cast<uint8_t>(v);
        break;
    case kMouseSpeed: o.mouseSpeed = static_cast<uint16_t>(v); break;
    case kAutosave: o.autosave = v; break;
    case kScrolling: o.scrolling = v; break;
    case kResolution:
        // The value indexes the screen-mode table.
        if (v >= 0 && v < SetupOptions::kResolutionCount) o.resolution = static_cast<uint8_t>(v);
        break;
    case kLanguage: o.language = v; break;
    default: break;
    }
}

void ReadVideo(TextScanner& scan, SetupOptions& o)
{
    int32_t x = 0, y = 0, flag = 0;
    // Numbers are stored as they are read: if the second read fails, the new videoX stays while
    // videoY and videoFlag keep their old values.
    if (!scan.ReadInt(x)) return;
    o.videoX = x;
    if (!scan.ReadInt(y)) return;
    o.videoY = y;
    if (!scan.ReadInt(flag)) return;
    o.videoFlag = flag == 1 ? 1 : 0;
}

void ReadSetting(TextScanner& scan, SetupOptions& o, int row)
{
    char text[kWorkBuffer] = {};
    switch (row) {
    // The keyword is known but its value is left unread; the loop in ParseSetupText moves on to
    // the next exclamation mark.
    case kScreenMode: break;
    case kPlayerName:
        if (scan.SkipToLetter() && scan.ReadLine(text, sizeof text))
            CopyName(o.playerName, sizeof o.playerName, text, SetupOptions::kPlayerNameTaken);
        break;
    case kOvPlayerName:
        if (scan.SeekChar('"') && scan.ReadPath(text, sizeof text))
            CopyName(o.ovPlayerName, sizeof o.ovPlayerName, text, sizeof o.ovPlayerName);
        break;
    case kVideo: ReadVideo(scan, o); break;
    default: ReadNumber(scan, o, row); break;
    }
}

}  // namespace

void ParseSetupText(const char* text, size_t size, SetupOptions& options)
{
    TextScanner scan;
    scan.Init(text, size);
    char word[kWorkBuffer];
    // This seek also passes over the values of unknown keywords. When a keyword appears twice, the
    // later accepted value replaces the earlier one.
    while (scan.SeekChar('!')) {
        if (!scan.ReadWord(word, sizeof word)) break;
        int row = FindRow(word);
        if (row != kNoRow) ReadSetting(scan, options, row);
    }
}

void ReadSetupCfgFrom(const char* path, SetupOptions& options)
{
    SYS_FILE file(path);
    uint32_t size = file.Size();
    // An empty file leaves the record as the caller passed it, which at start-up means the
    // built-in defaults.
    if (size == 0) return;
    std::vector<char> text;
    try {
        text.resize(static_cast<size_t>(size) + 1, 0);  // the terminator stays behind the text
    } catch (const std::bad_alloc&) {
        return;
    }
    file.Read(text.data(), size);
    ParseSetupText(text.data(), size, options);
}

void WriteSetupCfgTo(const char* path, const SetupOptions& o)
{
    SYS_FILE file(path);
    file.Recreate();
    char line[512];
    auto put = [&](int n) {
        // snprintf returns the length it wanted, which can exceed the buffer, so the count is
        // capped at 511 and the terminator is not written. A negative error result must be sorted
        // out before the conversion to size_t, where it would become huge.
        if (n > 0) file.Write(line, static_cast<uint32_t>(std::min<size_t>(n, sizeof line - 1)));
    };
    const struct {
        const char* keyword;
        long long value;
    } numbers[] = {
        {"MOUSE_SPEED", o.mouseSpeed}, {"SOUND_VOLUME", o.soundVolume},
        {"MIDI_VOLUME", o.midiVolume}, {"CD_VOLUME", o.cdVolume},
        {"MUSIC_TYPE", o.musicType},   {"PALETTE", o.palette},
        {"AUTOSAVE", o.autosave},      {"SCROLLING", o.scrolling},
        {"RESOLUTION", o.resolution},  {"LANGUAGE", o.language},
    };
    for (const auto& n : numbers) put(std::snprintf(line, sizeof line, "!%s %lld \r\n", n.keyword, n.value));
    put(std::snprintf(line, sizeof line, "!%s %d %d %d \r\n", "VIDEO", o.videoX, o.videoY, o.videoFlag));
    // The record's texts are terminated inside their fields (%.*s keeps it so if one is not).
    if (o.playerName[0])
        put(std::snprintf(line, sizeof line, "!%s %.*s\r\n", "PLAYER_NAME",
                          static_cast<int>(sizeof o.playerName), o.playerName));
    // An empty name gets no line, and a later read then keeps the name its record already holds.
    if (o.ovPlayerName[0])
        put(std::snprintf(line, sizeof line, "!%s \"%.*s\"\r\n", "OV_PLAYER_NAME",
                          static_cast<int>(sizeof o.ovPlayerName), o.ovPlayerName));
    file.Close();
}

void ReadSetupCfg() { ReadSetupCfgFrom("setup.cfg", g_setupOptions); }

void WriteSetupCfg() { WriteSetupCfgTo("setup.cfg", g_setupOptions); }
