/*
 * Splits each block request into its fields and applies it to one of two maps of transfers in
 * progress, keyed by slot and area. HandleWrite gathers blocks in a Pending and stores nothing
 * until the last one, when the flash functions are asked first and Commit takes what they leave.
 * HandleRead fixes the data to send at its first block and hands it out from readPosition. The
 * registered handlers share one BlockState, which is how a cancel reaches a transfer that another
 * command began.
 */
#include "sim/block_areas.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace velk::sim {

namespace {

// Gives -1 when fewer than two characters remain, so callers can probe past the end and just test
// the sign.
int HexPair(std::string_view s, size_t at) {
    return at + 2 > s.size() ? -1 : ParseSlot(s.substr(at, 2));
}

// Read as decimal, so "22" gives 22. A character that is no digit gives -1, which ParseWrite takes
// as a sign of the layout without an area.
int AreaOf(std::string_view s, size_t at) {
    if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9')
        return -1;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

bool Readable(int area) {
    return area == 11 || area == 22 || area == 33 || area == 44;
}
bool ParameterArea(int area) {
    return area == 11 || area == 33;
}
// Meant for the four readable areas only: any number other than 11 and 22 falls to 422.
int ChannelOfArea(int area) {
    return area == 11 || area == 22 ? 232 : 422;
}

// One transfer in either direction. A write appends to data until its last block; a read fills
// data once and then moves readPosition through it.
struct Pending {
    std::vector<uint8_t> data;
    size_t readPosition = 0;
    int nextSequence = 0;
    int blocks = 0;
    bool moduleReply = false;  // an answer to a module command: a more flag in front
};

// Transfers in progress, by slot and area.
struct BlockState {
    std::map<std::pair<int, int>, Pending> writes;
    std::map<std::pair<int, int>, Pending> reads;
};

// A write block as sent: area characters are there for the known areas only.
struct WriteBlock {
    int slot = -1;
    int area = 0;  // 0 when the request carries none
    bool more = false;
    int sequence = 0;
    std::vector<uint8_t> data;
};

bool ParseWrite(std::string_view t, size_t fieldsAt, WriteBlock& b) {
    b.slot = ParseSlot(t.substr(fieldsAt, 2));
    if (b.slot < 0)
        return false;
    // The total length decides between the layouts, the one with an area first. With fieldsAt 2
    // and one data byte, a block with an area has 6 + 6 + 2 = 14 characters and one without has 4
    // + 6 + 2 = 12.
    for (size_t areaChars : {size_t{2}, size_t{0}}) {
        const size_t moreAt = fieldsAt + 2 + areaChars;
        const int len = HexPair(t, moreAt + 4);
        if (len < 0 || t.size() != moreAt + 6 + 2 * static_cast<size_t>(len))
            continue;
        b.area = areaChars ? AreaOf(t, fieldsAt + 2) : 0;
        if (b.area < 0)
            continue;
        const std::string_view more = t.substr(moreAt, 2);
        if (more != "11" && more != "00")
            return false;
        b.more = more == "11";
        b.sequence = HexPair(t, moreAt + 2);
        if (b.sequence < 0)
            return false;
        b.data.clear();
        for (int i = 0; i < len; ++i) {
            const int v = HexPair(t, moreAt + 6 + 2 * i);
            if (v < 0)
                return false;
            b.data.push_back(static_cast<uint8_t>(v));
        }
        return true;
    }
    return false;
}

// A BreakOff fault silences the block that follows `value` answered blocks.
bool BreaksOff(PlcSimulator& plc, RequestKind kind, int blocksAnswered) {
    return plc.ConsumeFault(FaultKind::BreakOff, kind, blocksAnswered).has_value();
}

Response None() {
    return Response{Response::Type::None, {}, 0};
}

void Commit(ModuleState& m, int area, std::vector<uint8_t> data) {
    if (ParameterArea(area)) {
        ChannelState& ch = m.Channel(ChannelOfArea(area));
        // The array has a fixed size: clearing it first keeps a short write from leaving old bytes
        // behind it, and bytes beyond its end are dropped.
        ch.basicParameters.fill(0);
        std::copy_n(data.begin(), std::min(data.size(), ch.basicParameters.size()),
                    ch.basicParameters.begin());
    } else if (Readable(area)) {
        m.Channel(ChannelOfArea(area)).frameImage = std::move(data);
    } else {
        // A request without an area has area 0 and so is kept under "area 00".
        char key[16];
        std::snprintf(key, sizeof key, "area %02d", area);
        m.transfers[key] = std::move(data);
    }
}

constexpr size_t kMaxAreaBytes = 24100;

Response HandleWrite(PlcSimulator& plc, BlockState& st, const Request& r, size_t fieldsAt,
                     bool cancel) {
    WriteBlock b;
    if (!ParseWrite(r.text, fieldsAt, b))
        return Response::Nak(kNakBadRequest);
    ModuleState* m = plc.Module(b.slot);
    if (!m)
        return Response::Nak(kNakInvalidSlot);
    const auto key = std::make_pair(b.slot, b.area);
    if (cancel) {
        st.writes.erase(key);
        CancelFlashWrite(*m, b.area);
        return Response::Ack();
    }
    auto it = st.writes.find(key);
    // Sequence 0 starts a transfer, unless the running one wrapped past 99.
    const bool continues = it != st.writes.end() && it->second.nextSequence == b.sequence;
    if (!continues) {
        // A block out of sequence is refused before anything is erased, so the running transfer
        // can still go on with the block it expects.
        if (b.sequence != 0)
            return Response::Nak(kNakBadRequest);
        // Sequence 0 where another number was expected is a restart: the blocks gathered so far
        // are thrown away.
        st.writes.erase(key);
        if (auto refusal = StartFlashWrite(*m, b.area))
            return *refusal;
        st.writes[key] = Pending{};
    }
    Pending& p = st.writes[key];
    if (BreaksOff(plc, RequestKind::BlockWrite, p.blocks)) {
        st.writes.erase(key);
        return None();
    }
    // A module buffers at most what the area can hold: a transfer that never
    // sends its last block must not grow without end.
    const size_t limit = FlashWriteLimit(*m, b.area, kMaxAreaBytes);
    // Checked before the append, so the buffer never passes the limit. The whole transfer is
    // dropped, and the sender has to begin again at sequence 0.
    if (p.data.size() + b.data.size() > limit) {
        st.writes.erase(key);
        return Response::Nak(kNakBadRequest);
    }
    p.data.insert(p.data.end(), b.data.begin(), b.data.end());
    // Block 99 is followed by block 0, which then continues the transfer because it equals
    // nextSequence.
    p.nextSequence = (b.sequence + 1) % 100;
    ++p.blocks;
    if (!b.more) {
        // The data is moved out before the erase, since p refers to the map entry that the erase
        // destroys.
        std::vector<uint8_t> data = std::move(p.data);
        st.writes.erase(key);
        // An empty result means the flash functions left data untouched, so it can still be moved
        // into Commit.
        if (auto answer = CommitFlashWrite(*m, b.area, data))
            return *answer;
        Commit(*m, b.area, std::move(data));
    }
    return Response::Ack();
}

Response HandleRead(PlcSimulator& plc, BlockState& st, const Request& r, bool cancel) {
    const std::string_view t = r.text;
    if (t.size() != 10)
        return Response::Nak(kNakBadRequest);
    const int slot = ParseSlot(t.substr(2, 2));
    const int area = AreaOf(t, 4);
    const int sequence = HexPair(t, 6);
    const int size = HexPair(t, 8);
    if (slot < 0 || !Readable(area) || sequence < 0 || size < 0)
        return Response::Nak(kNakBadRequest);
    ModuleState* m = plc.Module(slot);
    if (!m)
        return Response::Nak(kNakInvalidSlot);
    const auto key = std::make_pair(slot, area);
    if (cancel) {
        st.reads.erase(key);
        return Response::Ack();
    }
    auto it = st.reads.find(key);
    // A read that has handed out its last byte no longer continues. After a single block with
    // sequence 0, a request for sequence 1 is refused, while sequence 0 starts over.
    const bool continues = it != st.reads.end() && it->second.nextSequence == sequence &&
                           it->second.readPosition < it->second.data.size();
    if (!continues) {
        if (sequence != 0)
            return Response::Nak(kNakBadRequest);
        Pending fresh;
        ChannelState& ch = m->Channel(ChannelOfArea(area));
        // A waiting module answer goes before the frame image. It is taken out of the module here
        // and lives on in the Pending until its blocks are read.
        if (auto reply = TakeFlashReply(*m, area)) {
            fresh.data = std::move(*reply);
            fresh.moduleReply = true;
        } else if (ParameterArea(area)) {
            fresh.data.assign(ch.basicParameters.begin(), ch.basicParameters.end());
        } else if (plc.ConsumeFault(FaultKind::OversizedImage, RequestKind::BlockRead)) {
            fresh.data = OversizedFrameImage();
        } else {
            fresh.data = ch.frameImage.empty() ? EmptyFrameImage() : ch.frameImage;
        }
        st.reads[key] = std::move(fresh);
    }
    Pending& p = st.reads[key];
    if (BreaksOff(plc, RequestKind::BlockRead, p.blocks)) {
        st.reads.erase(key);
        return None();
    }
    // A block carries at most 60 bytes, even if more are asked for: 150 bytes with size 60 go out
    // as 60, 60 and 30.
    const size_t n = std::min<size_t>(std::min(size, 60), p.data.size() - p.readPosition);
    int announced = static_cast<int>(n);
    // The fault changes only the announced count, which must still fit one byte; the n data bytes
    // that follow stay the same.
    if (auto f = plc.ConsumeFault(FaultKind::BlockCount, RequestKind::BlockRead))
        announced = std::min(255, announced + f->value);

    // Slot and area, not read by the tool; an answer carries its more flag
    // in place of the slot.
    std::string data(t.substr(2, 4));
    // Worked out before readPosition moves on: "01" says that bytes remain after this block, "00"
    // that it is the last.
    if (p.moduleReply)
        data.replace(0, 2, p.readPosition + n < p.data.size() ? "01" : "00");
    const uint8_t count = static_cast<uint8_t>(announced);
    data += HexOf(&count, 1);
    data += HexOf(p.data.data() + p.readPosition, n);
    p.readPosition += n;
    p.nextSequence = (sequence + 1) % 100;
    ++p.blocks;
    return Response::Ack(std::move(data));
}

}  // namespace

std::vector<uint8_t> EmptyFrameImage() {
    return {0x02, 0x00, 0x00, 0x00};
}

std::vector<uint8_t> OversizedFrameImage() {
    // 24700 bytes, 600 above kMaxAreaBytes. In blocks of 60 that takes 412 reads, so the sequence
    // number wraps several times.
    std::vector<uint8_t> image(24100 + 10 * 60, 0x55);
    image[0] = 0xFF;
    image[1] = 0xFF;
    return image;
}

void RegisterBlockAreas(PlcSimulator& plc) {
    // Each handler holds a shared pointer to the state, which keeps it alive after this function
    // returns.
    auto st = std::make_shared<BlockState>();
    plc.RegisterCommand(
        "z2", [st](PlcSimulator& p, const Request& r) { return HandleWrite(p, *st, r, 2, false); });
    // "z4": a read (10 characters) or the cancel form of a write ("z41"/"z42").
    plc.RegisterCommand("z4", [st](PlcSimulator& p, const Request& r) {
        // The length is tested first because a slot may also begin with 1 or 2. The shortest write
        // cancel has 3 + 2 + 6 = 11 characters, so it is never taken for a read.
        if (r.text.size() == 10)
            return HandleRead(p, *st, r, false);
        if (r.text.size() > 2 && (r.text[2] == '1' || r.text[2] == '2'))
            return HandleWrite(p, *st, r, 3, true);
        return Response::Nak(kNakBadRequest);
    });
    // The one-byte cancel forms: of a read (10 characters), or of a write
    // of the transmit engine (with its fields and data).
    auto readCancel = [st](PlcSimulator& p, const Request& r) {
        if (r.text.size() == 10)
            return HandleRead(p, *st, r, true);
        return HandleWrite(p, *st, r, 2, true);
    };
    plc.RegisterCommand("z)", readCancel);
    plc.RegisterCommand("z*", readCancel);
}

}  // namespace velk::sim
