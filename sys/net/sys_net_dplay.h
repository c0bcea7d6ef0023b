#pragma once
// The game's DirectPlay transport: hosts, enumerates and joins sessions through a service
// provider, lists players, sends to all and polls messages. DirectPlay's system notices come
// out of the same receive path as SYS_NET_SYSTEM_MESSAGE records. A failure leaves an error
// text for the menus. The object has no lock of its own: in a running game every use is
// made under the game's SessionLock.

#include "platform/dplay/provider.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SYS_NET_DPLAY {
public:
    static constexpr uint32_t kNoPlayer = 0xFFFFFFFF;
    static constexpr uint32_t kHostedFlags = 0x444;  // migrate host, keep alive, password
    static constexpr uint32_t kServerPlayer = 0x100;
    static constexpr size_t kMaxSend = dplay::kMaxPacket;

    // Message, size, sender id (0 for a system notice).
    using Handler = std::function<void(const uint8_t* message, size_t size, uint32_t sender)>;

    SYS_NET_DPLAY();
    ~SYS_NET_DPLAY();
    SYS_NET_DPLAY(const SYS_NET_DPLAY&) = delete;
    SYS_NET_DPLAY& operator=(const SYS_NET_DPLAY&) = delete;

    bool Init(const dplay::Guid& provider);
    // Init with a provider made by the caller (tests).
    bool InitWith(const dplay::Guid& provider, std::unique_ptr<dplay::Provider> play);
    void Shutdown();
    void Clear();

    bool HostSession(const char* sessionName, const char* playerName, uint32_t maxPlayers,
                     const char* password);
    bool JoinSession(const dplay::Guid& instance, const char* password);
    void Close();
    bool CreatePlayer(const char* shortName, bool host);
    bool DestroyPlayer(uint32_t id);
    void DestroyLocalPlayer();

    bool GetSessionDesc();
    bool SetSessionDesc();
    bool CloseJoining();

    bool EnumSessions(uint32_t timeout, uint32_t flags);
    bool EnumSessionsCallback(const dplay::SessionDesc* desc);
    bool EnumPlayers();
    bool EnumPlayersCallback(uint32_t id, const char* shortName);
    bool AddSession(const dplay::Guid& instance, const char* name);
    bool AddPlayer(uint32_t id, const char* name);
    void ClearSessions();
    void ClearPlayers();
    const char* SessionNameAt(uint16_t n) const;
    const dplay::Guid* SessionGuidAt(uint16_t n) const;
    const char* PlayerNameAt(uint16_t n) const;
    uint32_t PlayerIdAt(uint16_t n) const;
    bool IsKnownPlayer(uint32_t id) const;
    bool GetPlayerName(uint32_t id, std::string& out);

    bool SendToAll(const void* data, size_t size, bool guaranteed);
    bool SendToAllAgain(const void* data, size_t size, bool guaranteed) { return SendToAll(data, size, guaranteed); }
    bool SendTo(const void* data, size_t size, uint32_t player, bool guaranteed);
    bool HasMessages(uint32_t player);
    // One message; false when none waits (no error then) or on a failure.
    bool GetMessage(std::vector<uint8_t>& message, uint32_t& sender);
    bool ReceiveAll(const Handler& handler);
    static std::vector<uint8_t> ConvertSystemMessage(const dplay::Notice& notice);

    void SetErrorFromResult();
    void SetErrorText(const char* text);
    void SetName(const char* text);

    const dplay::Guid& provider() const { return provider_; }
    uint32_t localPlayer() const { return localPlayer_; }
    // The session's host player as the provider knows it; kNoPlayer while none is known.
    uint32_t hostPlayer();
    bool isHost() const { return host_; }
    bool hasError() const { return error_; }
    const char* errorText() const { return errorText_.empty() ? nullptr : errorText_.c_str(); }
    uint32_t result() const { return result_; }
    uint32_t errorResult() const { return errorResult_; }
    const dplay::SessionDesc* description() const { return hasDescription_ ? &description_ : nullptr; }
    uint16_t sessionCount() const { return static_cast<uint16_t>(sessions_.size()); }
    uint16_t playerCount() const { return static_cast<uint16_t>(players_.size()); }

private:
    // Stores the result; on a failure sets the error text. True for success.
    bool Check(uint32_t result);

    dplay::Guid provider_{};
    std::unique_ptr<dplay::Provider> play_;
    dplay::SessionDesc description_;
    bool hasDescription_ = false;
    uint32_t localPlayer_ = kNoPlayer;
    struct Session {
        dplay::Guid instance;
        std::string name;
    };
    std::vector<Session> sessions_;
    std::vector<dplay::PlayerEntry> players_;
    bool host_ = false;
    bool error_ = false;
    std::string errorText_;
    uint32_t result_ = 0;
    uint32_t errorResult_ = 0;
    std::string name_;
};
