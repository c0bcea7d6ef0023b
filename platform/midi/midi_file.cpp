/*
 * Checks a Standard MIDI file, works out how long it plays, and builds such files from lists of
 * events. ParseMidiFile reads the header, then hands each track chunk to ScanTrack as a Reader
 * limited to that chunk. The scans share one TrackScan, which gathers the tempo changes of all
 * tracks by absolute tick and the latest end tick. LengthMs runs after the last track, because a
 * tempo change in one track alters the time of the others. MakeMidiFile goes the other way with
 * PutBig and PutQuantity.
 */
#include "platform/midi/midi_file.h"

#include <algorithm>
#include <map>

namespace midi {

namespace {

constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note: 120 beats a minute

// A cursor over bytes it does not own. at_ stays at or below size_, so Left() cannot wrap around.
// A failed Byte, Big, Skip or Tag leaves the position alone; a failed Quantity may already have
// consumed bytes.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    size_t Left() const { return size_ - at_; }
    size_t At() const { return at_; }
    bool Byte(uint8_t& out)
    {
        if (at_ >= size_) return false;
        out = bytes_[at_++];
        return true;
    }
    bool Peek(uint8_t& out) const
    {
        if (at_ >= size_) return false;
        out = bytes_[at_];
        return true;
    }
    bool Big(uint32_t& out, int count)
    {
        // The whole count is checked first, so a failure changes neither `out` nor the position.
        // Four bytes are the most that fit the result.
        if (Left() < static_cast<size_t>(count)) return false;
        out = 0;
        for (int i = 0; i < count; ++i) out = (out << 8) | bytes_[at_++];
        return true;
    }
    // A variable-length quantity: at most four bytes, seven bits each.
    bool Quantity(uint32_t& out)
    {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b = 0;
            if (!Byte(b)) return false;
            // Top group first: 0x81 0x48 gives 1, then 1 * 128 + 72 = 200. A fourth byte that
            // still has its high bit set makes the quantity invalid.
            out = (out << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool Skip(size_t count)
    {
        if (Left() < count) return false;
        at_ += count;
        return true;
    }
    bool Tag(const char* tag)
    {
        if (Left() < 4 || !std::equal(tag, tag + 4, bytes_ + at_)) return false;
        at_ += 4;
        return true;
    }
    // Starts at the current position and does not move it. The length is not checked here, so
    // callers compare it with Left() first.
    Reader Sub(size_t length) const { return Reader(bytes_ + at_, length); }
    const uint8_t* Here() const { return bytes_ + at_; }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
};

unsigned DataBytesOf(uint8_t status)
{
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
    // messages two. ScanTrack calls this for statuses 0x80 to 0xEF.
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Carried from track to track by ParseMidiFile, which owns the map and must set the pointer before
// the first scan.
struct TrackScan {
    uint64_t endTick = 0;
    std::map<uint64_t, uint32_t>* tempos = nullptr;
};

bool ScanTrack(Reader track, TrackScan& scan, std::string& error)
{
    uint64_t tick = 0;
    uint8_t running = 0;
    while (track.Left() > 0) {
        uint32_t delta = 0;
        uint8_t status = 0;
        // The status is peeked at, not read, because the byte may be the first data byte of an
        // event that reuses the previous status.
        if (!track.Quantity(delta) || !track.Peek(status)) return error = "an event's time runs past its track", false;
        tick += delta;
        if (status & 0x80) {
            track.Byte(status);
        } else {
            // Running status: after 0x90 60 100, the bytes 60 0 behind the next delta are again a
            // 0x90 message. Zero can stand for "none" since a real status has its high bit set.
            if (!running) return error = "a track begins with data and no status", false;
            status = running;
        }
        if (status == 0xFF) {
            uint8_t type = 0;
            uint32_t length = 0;
            if (!track.Byte(type) || !track.Quantity(length) || length > track.Left())
                return error = "a meta event runs past its track", false;
            // The three bytes are microseconds per quarter note: 07 A1 20 is 500000. A later
            // change at the same tick replaces the earlier one.
            if (type == 0x51 && length == 3) {
                const uint8_t* t = track.Here();
                (*scan.tempos)[tick] = (uint32_t{t[0]} << 16) | (uint32_t{t[1]} << 8) | t[2];
            }
            track.Skip(length);
            // A meta event or system exclusive message ends running status, so the event after it
            // must bring its own status byte.
            running = 0;
            // Whatever follows the end-of-track event within the chunk is ignored. A track without
            // that event ends with its last byte.
            if (type == 0x2F) break;
        } else if (status == 0xF0 || status == 0xF7) {
            uint32_t length = 0;
            if (!track.Quantity(length) || length > track.Left())
                return error = "a system exclusive message runs past its track", false;
            track.Skip(length);
            running = 0;
        } else if (status >= 0xF1) {
            return error = "a track holds a real-time or common message", false;
        } else {
            // A byte with the high bit set here would be a new status, so the message before it is
            // incomplete.
            for (unsigned i = 0; i < DataBytesOf(status); ++i) {
                uint8_t data = 0;
                if (!track.Byte(data) || (data & 0x80)) return error = "a channel message is cut short", false;
            }
            running = status;
        }
    }
    // The longest track decides the length of the piece.
    scan.endTick = std::max(scan.endTick, tick);
    return true;
}

uint32_t LengthMs(const MidiFileInfo& info, uint64_t endTick, const std::map<uint64_t, uint32_t>& tempos)
{
    // In SMPTE time the high byte is the negated frame rate and the low byte the ticks per frame.
    // For 0xE728, or -6360, that is 25 frames of 40 ticks, so 1000 ticks last a second. Tempo
    // plays no part. Zero ticks per frame count as one to keep the divisor above zero.
    if (info.division < 0) {
        const int framesPerSecond = -(info.division >> 8);
        const int ticksPerFrame = info.division & 0xFF;
        const uint64_t perSecond = static_cast<uint64_t>(framesPerSecond) * (ticksPerFrame ? ticksPerFrame : 1);
        return static_cast<uint32_t>(std::min<uint64_t>(endTick * 1000 / perSecond, UINT32_MAX));
    }
    uint64_t micros = 0;
    uint64_t tick = 0;
    uint32_t tempo = kDefaultTempo;
    // The map yields changes in tick order, and each stretch is charged at the tempo before the
    // change. With division 480, a change to 250000 at tick 960 and the end at 1920, this adds
    // 1000000 and then 500000 microseconds: 1500 ms.
    for (const auto& [at, next] : tempos) {
        if (at >= endTick) break;
        micros += (at - tick) * tempo / static_cast<uint64_t>(info.division);
        tick = at;
        tempo = next;
    }
    micros += (endTick - tick) * tempo / static_cast<uint64_t>(info.division);
    return static_cast<uint32_t>(std::min<uint64_t>(micros / 1000, UINT32_MAX));
}

void PutBig(std::vector<uint8_t>& out, uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutQuantity(std::vector<uint8_t>& out, uint32_t value)
{
    // Groups are collected lowest first and written highest first, with the high bit on all but
    // the last: 200 becomes 0x81 0x48. Zero still yields one byte. Four groups hold values up to
    // 0x0FFFFFFF.
    uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value && n < 4);
    while (n > 1) out.push_back(groups[--n] | 0x80);
    out.push_back(groups[0]);
}

}  // namespace

bool ParseMidiFile(const uint8_t* bytes, size_t size, MidiFileInfo& info, std::string& error)
{
    // `info` is cleared first and filled in along the way, so after a failure it may hold the
    // header's values with a length of 0.
    info = MidiFileInfo{};
    if (!bytes) return error = "no data", false;
    Reader file(bytes, size);
    uint32_t headerLength = 0, format = 0, tracks = 0, division = 0;
    if (!file.Tag("MThd")) return error = "not a MIDI file", false;
    // At least six bytes are guaranteed here, so the three reads below cannot fail and their
    // results go unchecked. Extra bytes of a longer header are skipped.
    if (!file.Big(headerLength, 4) || headerLength < 6 || headerLength > file.Left())
        return error = "the header is cut short", false;
    Reader header = file.Sub(headerLength);
    header.Big(format, 2);
    header.Big(tracks, 2);
    header.Big(division, 2);
    file.Skip(headerLength);
    if (format > 2) return error = "unknown format", false;
    if (tracks == 0 || (format == 0 && tracks != 1)) return error = "wrong number of tracks", false;
    if (tracks > kMaxTracks) return error = "too many tracks", false;
    if (division == 0) return error = "no time division", false;
    info.format = format;
    info.tracks = tracks;
    info.division = static_cast<int16_t>(division);

    std::map<uint64_t, uint32_t> tempos;
    TrackScan scan;
    scan.tempos = &tempos;
    unsigned found = 0;
    // Chunks with another tag are stepped over and not counted. Bytes after the last expected
    // track are not examined.
    while (found < tracks) {
        uint32_t length = 0;
        // Eight bytes are a chunk's tag and length. With them present, a failed Tag can just mean
        // a different tag, and the Skip(4) succeeds.
        if (file.Left() < 8) return error = "a track is missing", false;
        const bool isTrack = file.Tag("MTrk");
        if (!isTrack) file.Skip(4);
        if (!file.Big(length, 4) || length > file.Left()) return error = "a chunk claims more than the file holds", false;
        if (isTrack) {
            if (!ScanTrack(file.Sub(length), scan, error)) return false;
            ++found;
        }
        file.Skip(length);
    }
    info.lengthMs = LengthMs(info, scan.endTick, tempos);
    return true;
}

// Event bytes are copied as they are, so each event must be complete, and the lists must not
// contain an end-of-track event of their own.
std::vector<uint8_t> MakeMidiFile(uint16_t division, const std::vector<std::vector<MidiEvent>>& tracks)
{
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    PutBig(out, 6, 4);
    PutBig(out, 1, 2);
    PutBig(out, static_cast<uint32_t>(tracks.size()), 2);
    PutBig(out, division, 2);
    for (const std::vector<MidiEvent>& track : tracks) {
        // The track is built separately because its length has to be written before it.
        std::vector<uint8_t> body;
        for (const MidiEvent& event : track) {
            PutQuantity(body, event.delta);
            body.insert(body.end(), event.bytes.begin(), event.bytes.end());
        }
        const uint8_t endOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};
        body.insert(body.end(), endOfTrack, endOfTrack + sizeof endOfTrack);
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        PutBig(out, static_cast<uint32_t>(body.size()), 4);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

}  // namespace midi
