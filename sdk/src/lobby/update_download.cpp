/*
 * Forwards the receiver's progress and outcome to the transfer host; a cancelled download still
 * reports its progress once more before Progress returns false.
 */
#include "sdk/src/lobby/update_download.h"

#include "sdk/src/lobby/transfer_list.h"

void CUpdateDownload::Done(uint32_t success) { host_.ReportUpdateDone(success); }

bool CUpdateDownload::Progress(uint32_t percent, uint32_t received, uint32_t)
{
    host_.ReportUpdateProgress(percent, received);
    return !cancelled_.load();
}
