#pragma once
// A world host that writes every call into a trace and
// answers from fields a test sets.

#include "game/resources/sprite_list.h"
#include "world/host.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class RecordingHost final : public WorldHost {
public:
    std::vector<std::string> trace;
    // Told of the tick's start (finished sounds freed) and of the player labels being refreshed
    // (which an alliance command does after the moving things ticked), so a test can act there.
    std::function<void(const std::string&)> onCall;
    // Calls that happen on every pass or tick are left out unless asked for.
    bool tracePasses = false;

    int liveObjects = 0;
    bool leaveRequest = false;
    bool autosave = false;
    bool speechStarts = true;
    MapView view{0, 0, 20, 15};
    std::map<uint16_t, std::string> texts;

    void LoadInterfaceResources() override;
    void CreateInterfaceViews() override;
    void FreeInterface() override;
    void PollInput() override;
    void CyclePalette() override;
    void PresentFrame() override;
    bool PlayScreenTick() override;
    void MusicFadeOut() override;
    void EndGame() override;
    bool AutosaveEnabled() override { return autosave; }
    void ReapFinishedSounds() override;
    void PlaySound(uint8_t sound) override;
    void PlaySoundAt(uint8_t sound, uint8_t x, uint8_t y) override;
    bool PlaySpeechFile(const char* name) override;
    const char* Text(uint16_t id) override;
    void RefreshMessageButtons() override;
    void RefreshPlayerLabels() override;
    void TerrainViewRedrawAll() override;
    MapView MinimapView() override { return view; }
    void MoveMinimapView(int32_t x, int32_t y) override;
    // Shape masks come from this list; it stays empty unless a test fills it or
    // loads the generated interface sprites.
    SpriteList sprites;
    bool LoadGuiSprites();
    ShapeMask Sprite(uint16_t id) override { return sprites.Mask(id); }
    // House pictures and stage masks: this list, empty unless a test fills it.
    SpriteList houseSprites;
    ShapeMask HouseSprite(uint16_t id) override { return houseSprites.Mask(id); }
    void ApplyPlayerColours() override { trace.push_back("Host::ApplyPlayerColours"); }
    void MapReplaced() override { trace.push_back("Host::MapReplaced"); }
    void ShowDemolishPage(uint16_t house) override { trace.push_back("Host::ShowDemolishPage " + std::to_string(house)); }
    void GameLoaded(uint8_t x, uint8_t y) override
    {
        trace.push_back("Host::GameLoaded " + std::to_string(x) + "," + std::to_string(y));
    }
    void ReportError(const char* text) override { trace.push_back(std::string("Host::ReportError ") + text); }

    // Lines of the trace that start with the prefix.
    std::vector<std::string> Lines(const std::string& prefix) const;
    int Count(const std::string& line) const;
};
