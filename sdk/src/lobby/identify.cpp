/*
 * Lays out the identify payload field by field in wire order and computes the file checksums that
 * go into it. The caller fills IdentifyFields beforehand, including both checksums; BuildIdentify
 * does not compute them.
 */
#include "sdk/src/lobby/identify.h"

#include "platform/os/module_path.h"
#include "sdk/src/base/crc32.h"
#include "tavo/tavo.h"

void BuildIdentify(const IdentifyFields& fields, CLobbyMessage& message)
{
    message.Make(1);
    const uint8_t zeros[20] = {};
    message.AppendU32(fields.gameId);
    message.AppendU32(fields.gameVersion);
    message.AppendU32(kTavoLibraryVersion);
    // These zeros fill payload offsets 12 to 31. The sizes add up to kIdentifyBytes: 12 + 20 + 4 +
    // 16 + 16 + 12 = 80, so reordering or resizing a field shifts those after it.
    message.AppendBytes(zeros, sizeof zeros);
    message.AppendBytes(fields.countryCode, sizeof fields.countryCode);
    message.AppendBytes(fields.gameGuid, sizeof fields.gameGuid);
    message.AppendBytes(fields.installationGuid, sizeof fields.installationGuid);
    message.AppendU32(fields.fileKindMask);
    message.AppendU32(fields.programChecksum);
    message.AppendU32(fields.libraryChecksum);
}

uint32_t ProgramFileChecksum() { return FileChecksum(os::ProgramPath(), 0); }

uint32_t LibraryFileChecksum()
{
    // Any function of this library names its file.
    return FileChecksum(os::ModulePathOf(reinterpret_cast<const void*>(&LibraryFileChecksum)), 0);
}
