/*
 * Simulates a PLC on a serial line: it takes request bytes, runs the matching command and gives
 * back reply bytes, spoiled by faults where a test asks for them. Feed gathers the bytes between
 * STX and ETX and checks the checksum; HandleText enters after that point with bare text. Both go
 * through Answer, which records the request and may draw a random fault, and then
 * AnswerWithFaults, which finds the handler by the first characters, frames its response and
 * applies the faults. Handlers are registered in the constructor and share the PLC state, so one
 * request changes what later ones see.
 */
#include "sim/plc_simulator.h"

#include "sim/block_areas.h"

#include <algorithm>

namespace velk::sim {

namespace {

constexpr uint8_t kStx = 0x02, kEtx = 0x03, kEot = 0x04, kAck = 0x06, kNak = 0x15;
constexpr size_t kMaxRequest = 1024;  // longer input is noise, not a request

// Takes upper-case digits only, so a request with lower-case hex in its slot or checksum is
// refused.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// High digit first: 0x4B goes out as the characters '4' and 'B'.
void PutHex(std::vector<uint8_t>& out, uint8_t v) {
    static const char* digits = "0123456789ABCDEF";
    out.push_back(static_cast<uint8_t>(digits[v >> 4]));
    out.push_back(static_cast<uint8_t>(digits[v & 0x0F]));
}

// 0 stands for a digit that names no channel; the caller turns it into a bad-request NAK.
int ChannelOfDigit(char c) {
    return c == '0' ? 232 : c == '1' ? 422 : 0;
}

struct KindName {
    RequestKind kind;
    const char* name;
};
// Both name lookups below search this table, so a new kind needs a row here; without one its name
// reads "other" and it cannot be found by name.
constexpr KindName kKindNames[] = {
    {RequestKind::Any, "any"},
    {RequestKind::PlcType, "plc-type"},
    {RequestKind::Connect, "connect"},
    {RequestKind::Disconnect, "disconnect"},
    {RequestKind::SelectCpu, "cpu"},
    {RequestKind::ModuleVersion, "version"},
    {RequestKind::StartLink, "start"},
    {RequestKind::StopLink, "stop"},
    {RequestKind::Loopback, "loopback"},
    {RequestKind::BlockWrite, "block-write"},
    {RequestKind::BlockRead, "block-read"},
    {RequestKind::Monitor, "monitor"},
    {RequestKind::Other, "other"},
};

}  // namespace

// The unit depends on the kind: bytes in a chunk for Split, extra bytes for GarbageBefore and
// BytesAfterEot, the code for Nak, milliseconds for Slow, data characters for Overlong.
// ConsumeFault puts these in for a listed fault whose value is 0.
int DefaultFaultValue(FaultKind kind) {
    switch (kind) {
        case FaultKind::Split:
            return 1;
        case FaultKind::GarbageBefore:
            return 3;
        case FaultKind::BytesAfterEot:
            return 2;
        case FaultKind::Nak:
            return 0x01;
        case FaultKind::Slow:
            return 4500;
        case FaultKind::Overlong:
            return 300;
        case FaultKind::BlockCount:
            return 60;
        default:
            return 0;
    }
}

// Joins the chunks in sending order, a leading zero chunk included; where the chunks were cut is
// lost.
std::vector<uint8_t> Reply::Bytes() const {
    std::vector<uint8_t> all;
    for (const auto& c : chunks)
        all.insert(all.end(), c.begin(), c.end());
    return all;
}

// Only labels the request, which decides the faults that apply to it. The handler is found
// separately from the first characters, so a malformed text can have a kind and still get a NAK:
// "yCxx" counts as Connect, yet the handler accepts nothing but "yCFF".
RequestKind ClassifyRequest(std::string_view t) {
    if (t.empty())
        return RequestKind::Other;
    switch (t[0]) {
        case 'j':
            return RequestKind::PlcType;
        case 'y':
            if (t.size() > 1 && t[1] == 'C')
                return RequestKind::Connect;
            if (t.size() > 1 && t[1] == 'D')
                return RequestKind::Disconnect;
            return RequestKind::Other;
        case 'v':
            return RequestKind::SelectCpu;
        case 'r':
            return RequestKind::ModuleVersion;
        case 'z':
            if (t.size() < 2)
                return RequestKind::Other;
            switch (t[1]) {
                case '3':
                    return RequestKind::StartLink;
                case '1':
                    // The sixth character separates the two uses of "z1": 2 or 3 asks for a
                    // loopback, while everything else counts as a stop.
                    if (t.size() == 6 && (t[5] == '2' || t[5] == '3'))
                        return RequestKind::Loopback;
                    return RequestKind::StopLink;
                case '2':
                    return RequestKind::BlockWrite;
                // "z4" + slot... is a read (10 characters); "z41"/"z42" + fields
                // is the cancel form of a write and always longer.
                case '4':
                    // Monitor requests share the "z4" start, so they have to be picked out before
                    // the length decides between read and write.
                    if (IsMonitorRequest(t))
                        return RequestKind::Monitor;
                    return t.size() == 10 ? RequestKind::BlockRead : RequestKind::BlockWrite;
                case ')':
                case '*':
                    return RequestKind::BlockRead;
                default:
                    return RequestKind::Other;
            }
        default:
            return RequestKind::Other;
    }
}

const char* RequestKindName(RequestKind kind) {
    for (const auto& k : kKindNames)
        if (k.kind == kind)
            return k.name;
    return "other";
}

std::optional<RequestKind> RequestKindFromName(std::string_view name) {
    for (const auto& k : kKindNames)
        if (name == k.name)
            return k.kind;
    return std::nullopt;
}

std::string HexOf(const uint8_t* data, size_t n) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; ++i)
        PutHex(out, data[i]);
    return std::string(out.begin(), out.end());
}

// Sends text as the hex of its characters: "V3.1" becomes "56332E31".
std::string HexOf(std::string_view text) {
    return HexOf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The sum modulo 256: 0xF0 + 0x20 = 0x110 gives 0x10.
uint8_t SimChecksum(const uint8_t* data, size_t n) {
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += data[i];
    return static_cast<uint8_t>(sum);
}

// Reads exactly two hex digits, "0A" being 10, and can return up to 255. Whether such a slot
// exists is left to Module, so handlers can answer a malformed slot and an absent module with
// different codes.
int ParseSlot(std::string_view s) {
    if (s.size() != 2)
        return -1;
    int hi = HexDigit(s[0]), lo = HexDigit(s[1]);
    if (hi < 0 || lo < 0)
        return -1;
    return hi * 16 + lo;
}

PlcSimulator::PlcSimulator(const PlcConfig& config) {
    state_.plcType = config.plcType;
    state_.redundant = config.redundant;
    state_.checksumForm = config.checksumForm;
    for (const auto& [slot, version] : config.modules) {
        InsertModule(slot, version);
        // InsertModule ignores a slot outside the rack, so the module may not be there.
        if (ModuleState* m = Module(slot))
            m->flash.modeSwitch = config.modeSwitch;
    }
    RegisterStandardCommands();
    RegisterBlockAreas(*this);
    RegisterMonitorRequests(*this);
}

// Null for a slot out of range or empty. The pointer goes into the PLC state, so do not keep it
// across an InsertModule for the same slot, which replaces the module.
ModuleState* PlcSimulator::Module(int slot) {
    if (slot < 0 || slot >= kSlotCount || !state_.modules[slot])
        return nullptr;
    return &*state_.modules[slot];
}

void PlcSimulator::InsertModule(int slot, std::string version) {
    if (slot < 0 || slot >= kSlotCount)
        return;
    // Starts again from a default module, dropping the channel and flash state of one that was
    // there. The mode switch is back at its default too, which is why the constructor sets it
    // after this call.
    state_.modules[slot].emplace();
    state_.modules[slot]->version = std::move(version);
}

// A second registration under the same key replaces the first. AnswerWithFaults looks up two
// characters and then one, so a longer key would not be found.
void PlcSimulator::RegisterCommand(const std::string& key, Handler handler) {
    handlers_[key] = std::move(handler);
}

void PlcSimulator::RegisterStandardCommands() {
    RegisterCommand("j", [](PlcSimulator& plc, const Request& r) {
        if (r.text != "j")
            return Response::Nak(kNakBadRequest);
        // Low byte first: type 0x1234 is answered as "3412".
        uint8_t type[2] = {static_cast<uint8_t>(plc.state_.plcType & 0xFF),
                           static_cast<uint8_t>(plc.state_.plcType >> 8)};
        return Response::Ack(HexOf(type, 2));
    });
    RegisterCommand("y", [](PlcSimulator& plc, const Request& r) {
        if (r.text == "yCFF") {
            // The flag is only recorded here; the other commands registered in this function
            // answer whether it is set or not.
            plc.state_.connected = true;
            return Response::Ack();
        }
        if (r.text == "yDFF") {
            plc.state_.connected = false;
            return Response::Ack();
        }
        return Response::Nak(kNakBadRequest);
    });
    RegisterCommand("v", [](PlcSimulator& plc, const Request& r) {
        if (r.text != "v0" && r.text != "v1")
            return Response::Nak(kNakBadRequest);
        // A stand-alone PLC has no second CPU to choose between.
        if (!plc.state_.redundant)
            return Response::Nak(kNakNotAllowed);
        // The digit counts from 0 and activeCpu from 1.
        plc.state_.activeCpu = r.text == "v0" ? 1 : 2;
        return Response::Ack();
    });
    RegisterCommand("r", [](PlcSimulator& plc, const Request& r) {
        const std::string_view t = r.text;
        // The form is "rs", two slot digits and a fixed tail, as in "rs0504000C" for slot 5.
        if (t.size() != 10 || t.substr(0, 2) != "rs" || t.substr(4) != "04000C")
            return Response::Nak(kNakBadRequest);
        int slot = ParseSlot(t.substr(2, 2));
        if (slot < 0)
            return Response::Nak(kNakBadRequest);
        ModuleState* m = plc.Module(slot);
        if (!m)
            return Response::Nak(kNakInvalidSlot);
        return Response::Ack(HexOf(m->version));
    });
    // Start ('z3'), stop and loopback ('z1'): 'z', sub, slot, '0', channel digit.
    auto linkControl = [](PlcSimulator& plc, const Request& r) {
        const std::string_view t = r.text;
        if (t.size() != 6 || t[4] != '0')
            return Response::Nak(kNakBadRequest);
        int slot = ParseSlot(t.substr(2, 2));
        if (slot < 0)
            return Response::Nak(kNakBadRequest);
        ModuleState* m = plc.Module(slot);
        if (!m)
            return Response::Nak(kNakInvalidSlot);
        char c = t[5];
        // Loopback has its own channel digits, 2 and 3, and has to be handled before
        // ChannelOfDigit, which knows only 0 and 1. After "z3" these digits fall through and are
        // refused.
        if (t[1] == '1' && (c == '2' || c == '3')) {
            ChannelState& ch = m->Channel(c == '2' ? 232 : 422);
            // Counted before the outcome is known, so runs answered with the set NAK code count as
            // well.
            ++ch.loopbackRuns;
            if (ch.loopbackNakCode != 0)
                return Response::Nak(ch.loopbackNakCode);
            return Response::Ack();
        }
        int channel = ChannelOfDigit(c);
        if (channel == 0)
            return Response::Nak(kNakBadRequest);
        // One handler serves both keys: '3' starts the link and '1' stops it. Repeating either is
        // acknowledged again.
        m->Channel(channel).running = t[1] == '3';
        return Response::Ack();
    };
    RegisterCommand("z1", linkControl);
    RegisterCommand("z3", linkControl);
}

// An ACK frame is ACK, echo, data, two checksum digits and EOT; a NAK frame has the two code
// digits in place of echo and data. An empty ACK to "yCFF" is ACK, 'y', "79", EOT, since 0x79 is
// the code of 'y'.
std::vector<uint8_t> PlcSimulator::Frame(char echo, const Response& response,
                                         ChecksumForm form) const {
    std::vector<uint8_t> out;
    out.reserve(response.data.size() + 8);
    if (response.type == Response::Type::Nak) {
        out.push_back(kNak);
        PutHex(out, response.nakCode);
    } else {
        out.push_back(kAck);
        out.push_back(static_cast<uint8_t>(echo));
        out.insert(out.end(), response.data.begin(), response.data.end());
    }
    // Leaves out the first byte. The other form adds it: with ACK (0x06) the sum 0x79 becomes
    // 0x7F.
    uint8_t sum = SimChecksum(out.data() + 1, out.size() - 1);
    if (form == ChecksumForm::IncludingAck)
        sum = static_cast<uint8_t>(sum + out[0]);
    PutHex(out, sum);
    out.push_back(kEot);
    return out;
}

// Writes value only when a fault is taken; otherwise the caller's variable keeps what an earlier
// fault put there.
bool PlcSimulator::TakeFault(FaultKind kind, RequestKind on, int* value) {
    const std::optional<Fault> taken = ConsumeFault(kind, on);
    if (taken && value)
        *value = taken->value;
    return taken.has_value();
}

// Random faults are chosen by index, so adding or reordering kinds changes which faults a given
// seed produces.
const std::vector<FaultKind>& RandomFaultKinds() {
    static const std::vector<FaultKind> kinds = {
        FaultKind::NoReply,
        FaultKind::Split,
        FaultKind::ZeroChunk,
        FaultKind::GarbageBefore,
        FaultKind::BytesAfterEot,
        FaultKind::WrongChecksum,
        FaultKind::ChecksumWithAck,
        FaultKind::WrongEcho,
        FaultKind::Nak,
        FaultKind::Slow,
        FaultKind::Overlong,
    };
    return kinds;
}

// Seeding restarts the sequence, so the same rate, seed and requests draw the same faults again.
// At rate 0 nothing is drawn.
void PlcSimulator::SetFaultRate(double rate, uint32_t seed) {
    faultRate_ = rate;
    faultRandom_.seed(seed);
}

// Looks at the fault drawn for this exchange first, then at the listed ones in order, and takes at
// most one. A listed count of 0 is spent, a positive one drops by one with each use, and a
// negative one never runs out. With a value given, only a fault of that value matches.
std::optional<Fault> PlcSimulator::ConsumeFault(FaultKind kind, RequestKind on,
                                                std::optional<int> value) {
    if (exchangeFault_ && exchangeFault_->kind == kind &&
        (!value || exchangeFault_->value == *value)) {
        Fault taken = *exchangeFault_;
        exchangeFault_.reset();
        return taken;
    }
    for (auto& f : faults_) {
        if (f.kind != kind || f.count == 0)
            continue;
        if (f.on != RequestKind::Any && f.on != on)
            continue;
        Fault taken = f;
        // Filled in on the copy, before the comparison with the wanted value, so a fault listed
        // with 0 matches a search for its default.
        if (taken.value == 0)
            taken.value = DefaultFaultValue(kind);
        if (value && taken.value != *value)
            continue;
        if (f.count > 0)
            --f.count;
        return taken;
    }
    return std::nullopt;
}

Reply PlcSimulator::HandleText(std::string_view text) {
    std::string t(text);
    return Answer(t, ClassifyRequest(t), true);
}

// Each request enters the history and the count, even one with a bad checksum. A drawn fault lives
// for this exchange only and is cleared on both sides of it.
Reply PlcSimulator::Answer(const std::string& text, RequestKind kind, bool checksumOk) {
    history_.push_back(text);
    if (history_.size() > kHistoryLimit)
        history_.pop_front();
    ++requestCount_;
    exchangeFault_.reset();
    // The draw lies below 1, so a rate of 1 draws a fault for every request.
    if (faultRate_ > 0 && std::uniform_real_distribution<double>(0, 1)(faultRandom_) < faultRate_) {
        const auto& kinds = RandomFaultKinds();
        const FaultKind k =
            kinds[std::uniform_int_distribution<size_t>(0, kinds.size() - 1)(faultRandom_)];
        exchangeFault_ = Fault{k, kind, 1, DefaultFaultValue(k)};
        // Counts faults drawn, including those that lapse because the exchange never asked for
        // their kind.
        ++randomFaults_[k];
    }
    Reply reply = AnswerWithFaults(text, kind, checksumOk);
    exchangeFault_.reset();  // a kind this exchange never asked for lapses
    return reply;
}

// The handler runs before the reply is spoiled, so except for NoReply a faulted request has still
// taken effect. The steps follow the layers of the reply: response, frame, bytes, chunks, delay.
Reply PlcSimulator::AnswerWithFaults(const std::string& text, RequestKind kind, bool checksumOk) {
    Reply reply;
    int value = 0;
    // A request lost on the line is not executed either.
    if (TakeFault(FaultKind::NoReply, kind, nullptr))
        return reply;

    Response response;
    if (!checksumOk) {
        response = Response::Nak(kNakBadChecksum);
    } else {
        // The two-character key goes first, so "z1" and "z3" reach their own handlers; "y" or "rs"
        // requests are then found under one character.
        auto it = text.size() >= 2 ? handlers_.find(text.substr(0, 2)) : handlers_.end();
        if (it == handlers_.end())
            it = handlers_.find(text.substr(0, 1));
        response =
            it == handlers_.end() ? Response::Nak(kNakBadRequest) : it->second(*this, {text, kind});
    }
    // Returning here leaves listed reply faults unspent for a later request.
    if (response.type == Response::Type::None)
        return reply;

    if (TakeFault(FaultKind::Nak, kind, &value))
        response = Response::Nak(static_cast<uint8_t>(value));
    // Comes after Nak, so with both faults pending the overlong ACK is what goes out.
    if (TakeFault(FaultKind::Overlong, kind, &value))
        response = Response::Ack(std::string(static_cast<size_t>(value), '0'));

    char echo = text.empty() ? '?' : text[0];
    // For 'z' the next character would be '{', so 'y' is used. A NAK frame has no echo, so there
    // the fault is used up without a visible effect.
    if (TakeFault(FaultKind::WrongEcho, kind, nullptr))
        echo = echo == 'z' ? 'y' : static_cast<char>(echo + 1);
    ChecksumForm form = state_.checksumForm;
    if (TakeFault(FaultKind::ChecksumWithAck, kind, nullptr))
        form = ChecksumForm::IncludingAck;

    std::vector<uint8_t> bytes = Frame(echo, response, form);
    if (TakeFault(FaultKind::WrongChecksum, kind, nullptr)) {
        // The frame ends in two checksum digits and EOT, so the first digit is 3 from the end.
        // This has to happen before bytes are added after EOT, which would move it. "79" becomes
        // "7A", and "FF" wraps to "00".
        size_t at = bytes.size() - 3;
        uint8_t sum = static_cast<uint8_t>(HexDigit(static_cast<char>(bytes[at])) * 16 +
                                           HexDigit(static_cast<char>(bytes[at + 1])) + 1);
        std::vector<uint8_t> hex;
        PutHex(hex, sum);
        bytes[at] = hex[0];
        bytes[at + 1] = hex[1];
    }
    if (TakeFault(FaultKind::GarbageBefore, kind, &value))
        bytes.insert(bytes.begin(), static_cast<size_t>(value), '?');
    if (TakeFault(FaultKind::BytesAfterEot, kind, &value))
        bytes.insert(bytes.end(), static_cast<size_t>(value), 'X');

    // Sent as a chunk of its own ahead of the frame, so Split does not cut it.
    if (TakeFault(FaultKind::ZeroChunk, kind, nullptr))
        reply.chunks.push_back({0x00, 'Z', 'Z'});
    size_t size = bytes.size();
    // Without a split the whole reply is one chunk. A size of 4 cuts 10 bytes into 4, 4 and 2; a
    // size of 0 is not taken over, because the loop below would never advance.
    if (TakeFault(FaultKind::Split, kind, &value) && value > 0)
        size = static_cast<size_t>(value);
    for (size_t at = 0; at < bytes.size(); at += size) {
        size_t n = std::min(size, bytes.size() - at);
        reply.chunks.emplace_back(bytes.begin() + static_cast<long>(at),
                                  bytes.begin() + static_cast<long>(at + n));
    }
    // Nothing waits here; the delay is handed to the caller in the reply.
    if (TakeFault(FaultKind::Slow, kind, &value))
        reply.delayMs = value;
    return reply;
}

// The collected input survives between calls, so a request may arrive in pieces, and one call may
// complete several. Each ETX that ends a request adds one Reply, which has no chunks when the PLC
// stays silent.
std::vector<Reply> PlcSimulator::Feed(const uint8_t* data, size_t n) {
    std::vector<Reply> replies;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = data[i];
        // An STX starts over even in the middle of a request, so a broken-off one is dropped
        // without a reply.
        if (b == kStx) {
            input_.clear();
            collecting_ = true;
        } else if (!collecting_) {
            continue;
        } else if (b == kEtx) {
            collecting_ = false;
            // With fewer than two bytes there is no checksum to read; the text stays empty and the
            // answer is the bad-checksum NAK.
            bool ok = input_.size() >= 2;
            std::string text;
            if (ok) {
                text.assign(input_.begin(), input_.end() - 2);
                int hi = HexDigit(static_cast<char>(input_[input_.size() - 2]));
                int lo = HexDigit(static_cast<char>(input_.back()));
                // The sum covers the text alone, without STX or its own digits. "yCFF" adds up to
                // 0x148, so the request carries "48".
                ok = hi >= 0 && lo >= 0 &&
                     (hi * 16 + lo) == SimChecksum(input_.data(), input_.size() - 2);
            }
            replies.push_back(Answer(text, ClassifyRequest(text), ok));
            input_.clear();
        } else if (input_.size() < kMaxRequest) {
            input_.push_back(b);
        } else {
            ResetInput();
        }
    }
    return replies;
}

}  // namespace velk::sim
