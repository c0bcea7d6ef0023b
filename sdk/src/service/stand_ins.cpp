/*
 * Fixed answers for update downloads: starting succeeds, cancelling finds nothing.
 */
#include "sdk/src/service/stand_ins.h"

#include "tavo/tavo.h"

namespace standin {

uint32_t StartUpdateDownload(const char*, const char*) { return kTavoOk; }
uint32_t CancelUpdateDownload() { return kTavoNotFound; }

} // namespace standin
