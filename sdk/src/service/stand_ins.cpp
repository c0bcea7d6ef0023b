#include "sdk/src/service/stand_ins.h"

#include "tavo/tavo.h"

namespace standin {

// No search runs, so no event follows.
uint32_t FindServer() { return kTavoOk; }
uint32_t PingAddress(uint32_t, uint32_t) { return kTavoOk; }
uint32_t StartUpdateDownload(const char*, const char*) { return kTavoOk; }
uint32_t CancelUpdateDownload() { return kTavoNotFound; }

} // namespace standin
