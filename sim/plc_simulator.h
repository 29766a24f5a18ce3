#pragma once

// A PLC with Velk I/F modules in its slots, as seen from its loader port:
// request bytes in, reply bytes out. Pure C++; the in-process port and the
// velk-plc-sim program are its two front ends.
//
// Replies the PLC gives on its own account (NAK codes):
//   0x01  the request's checksum is wrong
//   0x02  unknown command or malformed fields
//   0x03  request not valid for this PLC (CPU selection on a stand-alone PLC)
//   0xDC  no module in the addressed slot, or a slot above 55

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sim/module_flash.h"
#include "sim/monitor_traffic.h"

namespace velk::sim {

inline constexpr int kSlotCount = 56;

inline constexpr uint8_t kNakBadChecksum = 0x01;
inline constexpr uint8_t kNakBadRequest = 0x02;
inline constexpr uint8_t kNakNotAllowed = 0x03;
inline constexpr uint8_t kNakInvalidSlot = 0xDC;

enum class ChecksumForm { AfterAck, IncludingAck };

// What one module keeps for each of its channels.
struct ChannelState {
    std::array<uint8_t, 30> basicParameters{};
    std::vector<uint8_t> frameImage;  // layout of the download image
    bool running = true;
    uint8_t loopbackNakCode = 0;  // 0: the loopback test passes
    int loopbackRuns = 0;
};

struct ModuleState {
    std::string version = "V3.1";
    ChannelState rs232;
    ChannelState rs422;
    // Completed writes to areas without a place of their own, by "area NN".
    std::map<std::string, std::vector<uint8_t>> transfers;
    // Library, OS, operation mode and mode switch (sim/module_flash.h).
    ModuleFlash flash;

    ChannelState& Channel(int code) { return code == 232 ? rs232 : rs422; }
};

struct PlcConfig {
    uint16_t plcType = 0x1234;
    bool redundant = false;
    ChecksumForm checksumForm = ChecksumForm::AfterAck;
    std::map<int, std::string> modules;  // slot -> version text
    int modeSwitch = kModeSwitchOnline;  // of every module; 0..7 fix the modes
};

struct PlcState {
    uint16_t plcType = 0x1234;
    bool redundant = false;
    int activeCpu = 0;  // 0 none chosen, 1 CPU-A, 2 CPU-B
    bool connected = false;
    ChecksumForm checksumForm = ChecksumForm::AfterAck;
    std::array<std::optional<ModuleState>, kSlotCount> modules;
};

enum class RequestKind {
    Any,
    PlcType,
    Connect,
    Disconnect,
    SelectCpu,
    ModuleVersion,
    StartLink,
    StopLink,
    Loopback,
    BlockWrite,
    BlockRead,
    Monitor,  // "z4" naming channel 55 or 66 (sim/traffic_model.h)
    Other,
};

enum class FaultKind {
    NoReply,          // the request is lost; nothing comes back
    Split,            // reply in chunks of `value` bytes (1 = byte by byte)
    ZeroChunk,        // a chunk beginning with 0x00 before the reply
    GarbageBefore,    // `value` bytes of noise in front of the reply
    BytesAfterEot,    // `value` bytes after the EOT, in the same chunk
    WrongChecksum,    // checksum characters off by one
    ChecksumWithAck,  // checksum taken over the ACK as well
    WrongEcho,        // command echo is another letter
    Nak,              // NAK with code `value`
    Slow,             // reply only after `value` ms
    Overlong,         // reply carries `value` data characters before its EOT
    BlockCount,       // hook for block reads: announce `value` more bytes than sent
    BreakOff,         // block transfers: silence after `value` answered blocks
    OversizedImage,   // frame-image reads: a length word of 0xFFFF and more data than 24100 bytes
};

struct Fault {
    FaultKind kind = FaultKind::NoReply;
    RequestKind on = RequestKind::Any;
    int count = 1;  // exchanges it applies to; -1 for every one
    int value = 0;  // meaning per kind; 0 gives the kind's default
};

// The kind's default value when a fault gives none.
int DefaultFaultValue(FaultKind kind);

// The kinds a fault rate draws from: those that can spoil any one exchange
// (not the block-transfer hooks block-count, break-off, oversized-image).
const std::vector<FaultKind>& RandomFaultKinds();

// One reply as it travels: chunks (possibly none), after a delay.
struct Reply {
    std::vector<std::vector<uint8_t>> chunks;
    int delayMs = 0;
    bool Empty() const { return chunks.empty(); }
    std::vector<uint8_t> Bytes() const;
};

// One complete request: the characters between STX and the checksum.
struct Request {
    std::string text;
    RequestKind kind = RequestKind::Other;
};

// What a handler answers: ACK with data (hex text), NAK with a code, or silence.
struct Response {
    enum class Type { Ack, Nak, None } type = Type::Ack;
    std::string data;
    uint8_t nakCode = 0;
    static Response Ack(std::string data = {}) { return {Type::Ack, std::move(data), 0}; }
    static Response Nak(uint8_t code) { return {Type::Nak, {}, code}; }
};

RequestKind ClassifyRequest(std::string_view text);
const char* RequestKindName(RequestKind kind);
std::optional<RequestKind> RequestKindFromName(std::string_view name);

// Hex helpers of the simulator's own (kept apart from the client's on purpose).
std::string HexOf(const uint8_t* data, size_t n);
std::string HexOf(std::string_view text);
uint8_t SimChecksum(const uint8_t* data, size_t n);  // 8-bit sum

class PlcSimulator {
  public:
    using Handler = std::function<Response(PlcSimulator&, const Request&)>;

    explicit PlcSimulator(const PlcConfig& config = {});

    // Stream input: complete STX..ETX requests are answered in order. Bytes
    // outside a request are ignored; a new STX starts over.
    std::vector<Reply> Feed(const uint8_t* data, size_t n);
    // Forgets a half-received request (the client went away).
    void ResetInput() {
        input_.clear();
        collecting_ = false;
    }

    // One request given as its characters (without STX, checksum and ETX).
    Reply HandleText(std::string_view text);

    // Dispatcher: keyed by the command letter, or letter and sub-command for
    // 'z' ("z1", "z2"...). A two-character key wins over a one-character one.
    void RegisterCommand(const std::string& key, Handler handler);

    // Faults.
    void AddFault(const Fault& fault) { faults_.push_back(fault); }
    void ClearFaults() { faults_.clear(); }
    // For handlers that inject their own faults (BlockCount): takes one use of
    // a matching fault and returns it. With value, only a fault of that value
    // (after its default) matches.
    std::optional<Fault> ConsumeFault(FaultKind kind, RequestKind on,
                                      std::optional<int> value = std::nullopt);
    const std::vector<Fault>& Faults() const { return faults_; }

    // Spoils each exchange with probability rate by one fault of a kind
    // drawn from RandomFaultKinds() (default value, that exchange only).
    // seed fixes the sequence; rate 0 turns it off.
    void SetFaultRate(double rate, uint32_t seed = 1);
    // How many exchanges the rate spoiled, by kind.
    const std::map<FaultKind, uint64_t>& RandomFaultCounts() const { return randomFaults_; }

    PlcState& State() { return state_; }
    // nullptr for an empty slot or a number outside 0..55.
    ModuleState* Module(int slot);
    void InsertModule(int slot, std::string version);

    // Monitored frames of the modules' channels (sim/traffic_model.h).
    MonitorTraffic& Monitor() { return monitor_; }
    // A frame the channel (232 or 422) of the module in slot has sent or
    // received, handed out to the next monitor requests.
    void QueueMonitorFrame(int slot, int channel, MonitoredFrame frame) {
        monitor_.Queue(slot, channel, std::move(frame));
    }

    // The handler registered for key; empty when none is.
    Handler CommandHandler(const std::string& key) const {
        auto it = handlers_.find(key);
        return it == handlers_.end() ? Handler() : it->second;
    }

    // The last kHistoryLimit requests answered (their characters), for checks
    // and logs; a long-running simulator keeps no more.
    static constexpr size_t kHistoryLimit = 1000;
    const std::deque<std::string>& History() const { return history_; }
    // Every request answered since the start.
    uint64_t RequestCount() const { return requestCount_; }

    // Frames a response into reply bytes with the PLC's checksum form.
    std::vector<uint8_t> Frame(char echo, const Response& response, ChecksumForm form) const;

  private:
    void RegisterStandardCommands();
    Reply Answer(const std::string& text, RequestKind kind, bool checksumOk);
    Reply AnswerWithFaults(const std::string& text, RequestKind kind, bool checksumOk);
    bool TakeFault(FaultKind kind, RequestKind on, int* value);

    PlcState state_;
    std::map<std::string, Handler> handlers_;
    std::vector<Fault> faults_;
    // The fault the rate drew for the exchange being answered.
    std::optional<Fault> exchangeFault_;
    double faultRate_ = 0;
    std::mt19937 faultRandom_;
    std::map<FaultKind, uint64_t> randomFaults_;
    std::deque<std::string> history_;
    uint64_t requestCount_ = 0;
    std::vector<uint8_t> input_;
    bool collecting_ = false;
    MonitorTraffic monitor_;
};

// Parses "0A" style slot text; -1 when it is not two hex digits.
int ParseSlot(std::string_view twoChars);

}  // namespace velk::sim
