#pragma once
// The service library's public face: the exports the game imports at load
// and the interfaces that cross between the two. Slot order is the contract.

#include <cstdint>

#define TAVO_EXPORT extern "C" __attribute__((visibility("default")))

// The game's side of the online service: events of the lobby connection.
// Texts passed in are valid only during the call.
class ITavoServiceSink {
public:
    virtual ~ITavoServiceSink() = default;
    virtual void OnServerPinged(uint32_t results, uint32_t servers, uint32_t address, uint32_t milliseconds) = 0;
    virtual void OnServerChosen(const char* address) = 0;
    virtual void OnProgress(uint32_t step) = 0;
    virtual void OnUdpCheckPassed() = 0;
    virtual void OnDisconnected(uint32_t code, const char* text) = 0;
    virtual void OnConnected(uint32_t value) = 0;
    virtual void OnConnectionLost(uint32_t code) = 0;
    virtual void OnLoginAccepted() = 0;
    virtual void OnLoginRefused(uint32_t code) = 0;
    virtual void OnRequest25Result(uint32_t code) = 0;
    virtual void OnAccountResult(uint32_t code) = 0;
    virtual void OnPropertiesReceived(const char* user) = 0;
    virtual void OnAddressPinged(uint32_t id, uint32_t address, uint32_t milliseconds) = 0;
    virtual void OnCompressedData(const char* name, const void* data, uint32_t length, uint32_t code) = 0;
    virtual void OnUpdateProgress(uint32_t percent, uint32_t received) = 0;
    virtual void OnUpdateDone(uint32_t success) = 0;
    virtual void OnCreateGameResult(uint32_t code) = 0;
    virtual void OnGameStarted(uint32_t code) = 0;
    virtual void OnGameInfo(uint32_t value, const char* text) = 0;
    virtual void OnListReceived(uint32_t code, uint32_t first, uint32_t count) = 0;
    virtual void OnRoomListChanged(uint32_t count) = 0;
    virtual void OnGameListChanged(uint32_t count) = 0;
    virtual void OnUserPresent(const char* name, uint32_t icon, uint32_t number, uint32_t numberIcon,
                               uint32_t flags, uint32_t userId) = 0;
    virtual void OnUserJoined(const char* name, uint32_t icon, uint32_t number, uint32_t numberIcon,
                              uint32_t flags, uint32_t userId) = 0;
    virtual void OnUserLeft(const char* name) = 0;
    virtual void OnNotice4(const char* text1, const char* text2) = 0;
    virtual void OnNotice5(const char* text1, const char* text2) = 0;
    virtual void OnNotice6(const char* text2) = 0;
    virtual void OnRoomEntered(const char* room) = 0;
    virtual void OnUserChanged(const char* name, uint32_t icon, uint32_t number, uint32_t numberIcon,
                               uint32_t flags, uint32_t userId) = 0;
    virtual void OnNotice10(const char* text1, const char* text2) = 0;
    virtual void OnNotice16(const char* text2) = 0;
    virtual void OnNotice19(const char* text2) = 0;
    virtual void OnNotice23(const char* text1, const char* text2) = 0;
    virtual void OnNotice255(const char* text2) = 0;
    virtual void OnRoomRefused(uint32_t code) = 0;
    virtual void OnCheckRefused(uint32_t code) = 0;
    virtual void OnCheckAccepted() = 0;
    virtual void OnFileReceived(const char* text, uint32_t one, uint32_t kind, uint32_t size, const void* data) = 0;
    virtual void OnJoinGameResult(uint32_t code) = 0;
};
