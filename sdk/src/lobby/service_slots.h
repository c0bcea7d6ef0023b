#pragma once
// The slots of ITavoService by number, and which of them need Initialize
// first: one table, so the service and the lobby client cannot disagree.

#include <cstdint>

enum class ServiceSlot : uint8_t {
    Initialize = 1, IsInitialized, GetRankIconBitmap, GetRankIconFile, GetRankIconIndex, LookupIcon,
    BeginPropertyQuery, AddPropertyName, SendPropertyQuery, GetPropertyValue, SetProperty, AddressToText,
    StopKeepAlive, StartKeepAlive, SendRequest41, SendRequest33, GetListEntry, RequestCompressedData,
    StartUpdateDownload, CancelUpdateDownload, PingAddress, CreateGame, RequestGameList, GetGameEntry,
    JoinGame, GetCurrentGame, LeaveGame, StartGame, SendGameInfo, BeginEntryList, AddEntry, SendEntryList,
    SendRequest25, RequestAccount, FindServer, Connect, Disconnect, Login, EnterRoom, LeaveRoom,
    RequestRoomList, GetRoomEntry, SendChat, ReportFileChecksum, UnregisterSink, RegisterSink, GetSink,
    CreateGameFor, SendRequest41For, RequestGameListFor,
};

constexpr int kServiceSlots = 50;

// What a slot returns before Initialize; 0 when it works without it.
uint32_t NotInitialisedCode(ServiceSlot slot);
