/*
 * Stands in for the world's host: calls append a line to the trace, and answers come from fields a
 * test sets beforehand. Tests then compare the trace, whose order is the order of the calls, or
 * filter it with Lines and Count. Polling, palette and frame calls stay silent unless tracePasses
 * is set, and PlayScreenTick leaves no line at all.
 */
#include "tests/world/recording_host.h"


#include <filesystem>

void RecordingHost::LoadInterfaceResources()
{
    // Together with the 6 from CreateInterfaceViews this makes 10 live objects; FreeInterface
    // drops the count to 0 whichever of the two ran.
    liveObjects += 4;  // display tables, text library, sprite list, cursors
    trace.push_back("Host::LoadInterfaceResources");
}

void RecordingHost::CreateInterfaceViews()
{
    liveObjects += 6;  // minimap, terrain view, renderer, fonts, play screen, command cursor
    trace.push_back("Host::CreateInterfaceViews");
}

void RecordingHost::FreeInterface()
{
    liveObjects = 0;
    trace.push_back("Host::FreeInterface");
}

void RecordingHost::PollInput()
{
    if (tracePasses) trace.push_back("Host::PollInput");
}

void RecordingHost::CyclePalette()
{
    if (tracePasses) trace.push_back("Host::CyclePalette");
}

void RecordingHost::PresentFrame()
{
    if (tracePasses) trace.push_back("Host::PresentFrame");
}

bool RecordingHost::PlayScreenTick() { return leaveRequest; }

void RecordingHost::MusicFadeOut() { trace.push_back("Host::MusicFadeOut"); }

void RecordingHost::EndGame() { trace.push_back("Host::EndGame"); }

void RecordingHost::ReapFinishedSounds()
{
    trace.push_back("SoundSystem::ReapFinished");
    // The line is already in the trace when the callback runs, so whatever the callback records
    // comes after it.
    if (onCall) onCall(trace.back());
}

void RecordingHost::PlaySound(uint8_t sound) { trace.push_back("Sound " + std::to_string(sound)); }

void RecordingHost::PlaySoundAt(uint8_t sound, uint8_t x, uint8_t y)
{
    trace.push_back("SoundAt " + std::to_string(sound) + "," + std::to_string(x) + "," +
                    std::to_string(y));
}

bool RecordingHost::PlaySpeechFile(const char* name)
{
    // The attempt is recorded even when speechStarts makes it report failure.
    trace.push_back(std::string("Speech ") + name);
    return speechStarts;
}

const char* RecordingHost::Text(uint16_t id)
{
    auto it = texts.find(id);
    // The pointer refers to the string inside the map, so it holds only until that entry is
    // changed or erased. An id without an entry gives null.
    return it == texts.end() ? nullptr : it->second.c_str();
}

void RecordingHost::RefreshMessageButtons() { trace.push_back("Host::RefreshMessageButtons"); }

void RecordingHost::RefreshPlayerLabels()
{
    trace.push_back("Host::RefreshPlayerLabels");
    if (onCall) onCall(trace.back());
}

void RecordingHost::TerrainViewRedrawAll() { trace.push_back("TerrainView::RedrawAll"); }

void RecordingHost::MoveMinimapView(int32_t x, int32_t y)
{
    // Only the position moves; the view's other two values stay, and the next MinimapView call
    // returns the new place.
    view.x = x;
    view.y = y;
    trace.push_back("Minimap::Move " + std::to_string(x) + "," + std::to_string(y));
}

std::vector<std::string> RecordingHost::Lines(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& line : trace) {
        // An empty prefix matches all lines.
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    }
    return out;
}

int RecordingHost::Count(const std::string& line) const
{
    int n = 0;
    // Whole lines must match here, unlike in Lines; each match adds 1.
    for (const std::string& l : trace) n += l == line;
    return n;
}

bool RecordingHost::LoadGuiSprites()
{
    const std::string path = std::string(HM_TEST_DATA_DIR) + "/data/gfx/res/gui.rx";
    if (!std::filesystem::exists(path)) return false;
    sprites.LoadFile(path.c_str());
    // A file that exists but yields no sprites counts as not loaded too.
    return sprites.Count() > 0;
}
