/*
 * Translates one event record into at most one call on the application's sink. The record's code
 * picks the method, and its numbered values, texts and blob become the arguments. The call is made
 * directly, so the sink runs on the thread that delivered the event and holds it up until it
 * returns.
 */
#include "sdk/src/session/game_sink_target.h"

#include "tavo/tavo.h"

void CGameSinkTarget::OnEvent(const CEventRecord& r)
{
    // A target may be built with a null sink; events delivered to it are then dropped.
    if (!sink_) return;
    ITavoGameSink& sink = *sink_;
    switch (r.Code()) {
        case kEventPlayerLeft: return sink.OnPlayerLeft(r.Value(1), r.Value(2), r.Value(3));
        case kEventGamePropertyChanged: return sink.OnGamePropertyChanged(r.Value(1), r.Value(2));
        case kEventPlayerPropertyChanged: return sink.OnPlayerPropertyChanged(r.Value(1), r.Value(2), r.Value(3));
        case kEventGroupPropertyChanged: return sink.OnGroupPropertyChanged(r.Value(1), r.Value(2), r.Value(3));
        case kEventPrivateChat: return sink.OnPrivateChat(r.Value(1), r.Text(2));
        case kEventGroupChat: return sink.OnGroupChat(r.Value(1), r.Text(2));
        case kEventGameChat: return sink.OnGameChat(r.Value(1), r.Text(2));
        case kEventSessionClosed: return sink.OnSessionClosed(r.Value(1), r.Value(2));
        case kEventGameStarted: return sink.OnGameStarted();
        case kEventPlayerJoined: return sink.OnPlayerJoined(r.Value(1), r.Text(2));
        case kEventJoinAccepted: return sink.OnJoinAccepted(r.Value(1));
        case kEventJoinRefused: return sink.OnJoinRefused(r.Value(1));
        // One code serves two calls, told apart by the third value. Fields (5, "map", 1200) become
        // OnFileOffered(5, "map", 1200), while (5, "map", 0) becomes OnFileRequested(5, "map").
        case kEventFileOffer:
            if (r.Value(3) != 0) return sink.OnFileOffered(r.Value(1), r.Text(2), r.Value(3));
            return sink.OnFileRequested(r.Value(1), r.Text(2));
        case kEventFileTransferNotice: return sink.OnFileTransferNotice(r.Value(1), r.Value(2), r.Text(3));
        case kEventFileTransferResult: return sink.OnFileTransferResult(r.Value(1), r.Value(2), r.Text(3), r.Value(4));
        case kEventFileTransferStatus: return sink.OnFileTransferStatus(r.Value(1), r.Value(2), r.Text(3), r.Value(4));
        case kEventGameData: return sink.OnGameData(r.Value(1), r.Value(2), r.Blob(), r.BlobLength());
        // The third value moves to the front of the argument list. Values 7, 300 and 2 arrive as
        // OnGroupData(2, 7, 300, ...), so the record order must not be copied straight across.
        case kEventGroupData: return sink.OnGroupData(r.Value(3), r.Value(1), r.Value(2), r.Blob(), r.BlobLength());
        case kEventPrivateData: return sink.OnPrivateData(r.Value(1), r.Value(2), r.Blob(), r.BlobLength());
        default: return;
    }
}
