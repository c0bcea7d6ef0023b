/*
 * Names the 32-bit results the transport returns: kOk is zero and every other code has its top bit
 * set, as a failed HRESULT does. kGeneric, kInvalidParams, kOutOfMemory and kUnsupported carry the
 * general COM values E_FAIL, E_INVALIDARG, E_OUTOFMEMORY and E_NOTIMPL; the others share the high
 * half 0x8877.
 */
#pragma once
// DirectPlay result codes as the transport reports them.

#include <cstdint>

namespace dplay {

constexpr uint32_t kOk = 0;
constexpr uint32_t kAccessDenied = 0x8877000A;
constexpr uint32_t kAlreadyInitialized = 0x88770005;
constexpr uint32_t kBufferTooSmall = 0x8877001E;
constexpr uint32_t kCantCreatePlayer = 0x8877003C;
constexpr uint32_t kCantCreateSession = 0x88770046;
constexpr uint32_t kGeneric = 0x80004005;
constexpr uint32_t kInvalidParams = 0x80070057;
constexpr uint32_t kInvalidPassword = 0x88770154;
constexpr uint32_t kInvalidPlayer = 0x88770096;
constexpr uint32_t kNoConnection = 0x887700AA;
constexpr uint32_t kNoMessages = 0x887700BE;
constexpr uint32_t kNoSessions = 0x887700DC;
constexpr uint32_t kOutOfMemory = 0x8007000E;
constexpr uint32_t kSendTooBig = 0x887700E6;
constexpr uint32_t kSessionLost = 0x88770136;
constexpr uint32_t kTimeout = 0x887700F0;
constexpr uint32_t kUninitialized = 0x88770140;
constexpr uint32_t kUnsupported = 0x80004001;
constexpr uint32_t kUnavailable = 0x887700FA;

}  // namespace dplay
