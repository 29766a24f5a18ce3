#include "sim/monitor_traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "codec/hex_text.h"
#include "platform/input_file.h"
#include "sim/plc_simulator.h"

namespace velk::sim {

namespace {

// A channel nobody has asked for this long was not being monitored: its
// generators start afresh at the next request instead of catching up.
constexpr int64_t kMonitorIdleMs = 1000;
constexpr size_t kMaxFrameData = 512;
constexpr size_t kRecordHead = 12;

bool ParseLong(const std::string& text, long& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 0);
    return end && *end == '\0';
}

bool ParseChannel(const std::string& text, int& channel) {
    long n = 0;
    if (!ParseLong(text, n) || (n != 232 && n != 422))
        return false;
    channel = static_cast<int>(n);
    return true;
}

bool ParseSlotNumber(const std::string& text, int& slot) {
    long n = 0;
    if (!ParseLong(text, n) || n < 0 || n >= kSlotCount)
        return false;
    slot = static_cast<int>(n);
    return true;
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

bool IsMonitorRequest(std::string_view t) {
    return t.size() == 10 && t.substr(0, 2) == "z4" &&
           (t.substr(4, 2) == "55" || t.substr(4, 2) == "66");
}

bool ParseTrafficSpec(const std::string& text, TrafficSpec& spec, std::string& error) {
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) {
        error = "--traffic takes SLOT:CHANNEL:rate=N/s,size=A..B";
        return false;
    }
    spec = TrafficSpec{};
    if (!ParseSlotNumber(text.substr(0, first), spec.slot)) {
        error = "bad traffic slot '" + text.substr(0, first) + "' (0 to 55)";
        return false;
    }
    if (!ParseChannel(text.substr(first + 1, second - first - 1), spec.channel)) {
        error = "bad traffic channel '" + text.substr(first + 1, second - first - 1) +
                "' (232 or 422)";
        return false;
    }
    std::istringstream keys(text.substr(second + 1));
    std::string kv;
    while (std::getline(keys, kv, ',')) {
        const size_t eq = kv.find('=');
        const std::string key = kv.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : kv.substr(eq + 1);
        long n = 0;
        if (key == "rate") {
            std::string number = value;
            if (number.size() > 2 && number.substr(number.size() - 2) == "/s")
                number.resize(number.size() - 2);
            char* end = nullptr;
            const double rate = std::strtod(number.c_str(), &end);
            if (number.empty() || !end || *end != '\0' || !(rate > 0) || rate > 10000) {
                error = "bad traffic rate '" + value + "' (frames a second, e.g. 50/s)";
                return false;
            }
            spec.ratePerSecond = rate;
        } else if (key == "size") {
            const size_t dots = value.find("..");
            long low = 0, high = 0;
            const bool ok = dots == std::string::npos
                                ? ParseLong(value, low) && (high = low, true)
                                : ParseLong(value.substr(0, dots), low) &&
                                      ParseLong(value.substr(dots + 2), high);
            if (!ok || low < 0 || high < low || high > static_cast<long>(kMaxFrameData)) {
                error = "bad traffic size '" + value + "' (A..B within 0..512)";
                return false;
            }
            spec.minSize = static_cast<int>(low);
            spec.maxSize = static_cast<int>(high);
        } else if (key == "mode") {
            if (!ParseLong(value, n) || n < 0 || n > 0xFFFF) {
                error = "bad traffic mode '" + value + "'";
                return false;
            }
            spec.mode = static_cast<uint16_t>(n);
        } else if (key == "end-after") {
            if (!ParseLong(value, n) || n < 1 || n > 1000000) {
                error = "bad traffic end-after '" + value + "'";
                return false;
            }
            spec.endAfter = static_cast<int>(n);
        } else if (key == "seed") {
            if (!ParseLong(value, n) || n < 0) {
                error = "bad traffic seed '" + value + "'";
                return false;
            }
            spec.seed = static_cast<uint32_t>(n);
        } else {
            error = "traffic takes no key '" + key + "'";
            return false;
        }
    }
    return true;
}

bool ParseTrafficLine(const std::string& input, std::optional<TrafficFileEntry>& entry,
                      std::string& error) {
    entry.reset();
    std::string line = input.substr(0, input.find('#'));
    std::istringstream words(line);
    std::string slot, channel, direction;
    if (!(words >> slot))
        return true;  // blank or comment
    TrafficFileEntry e;
    if (!ParseSlotNumber(slot, e.slot)) {
        error = "bad slot '" + slot + "'";
        return false;
    }
    if (!(words >> channel) || !ParseChannel(channel, e.channel)) {
        error = "bad channel '" + channel + "' (232 or 422)";
        return false;
    }
    if (!(words >> direction)) {
        error = "a direction (tx, rx) or end is missing";
        return false;
    }
    if (direction == "end") {
        std::string rest;
        if (words >> rest) {
            error = "nothing may follow end";
            return false;
        }
        e.endMark = true;
        entry = std::move(e);
        return true;
    }
    if (direction == "tx" || direction == "1")
        e.frame.direction = 1;
    else if (direction == "rx" || direction == "0")
        e.frame.direction = 0;
    else {
        error = "bad direction '" + direction + "' (tx, rx or end)";
        return false;
    }
    std::string mode;
    long n = 0;
    if (!(words >> mode) || !ParseLong(mode, n) || n < 0 || n > 0xFFFF) {
        error = "bad mode '" + mode + "'";
        return false;
    }
    e.frame.mode = static_cast<uint16_t>(n);
    std::string hex, word;
    while (words >> word)
        hex += word;
    if (hex.size() % 2 != 0) {
        error = "odd number of hex digits";
        return false;
    }
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigitValue(hex[i]), lo = HexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            error = "bad hex '" + hex.substr(i, 2) + "'";
            return false;
        }
        e.frame.data.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    if (e.frame.data.size() > kMaxFrameData) {
        error = "a frame holds at most 512 bytes";
        return false;
    }
    entry = std::move(e);
    return true;
}

bool ReadTrafficFile(const std::string& path, std::vector<TrafficFileEntry>& entries,
                     std::string& error) {
    // Bounded, and never waiting on a FIFO or a device.
    const InputLines file = ReadInputLines(path);
    if (!file) {
        error = "cannot read traffic file " + file.error;
        return false;
    }
    int number = 0;
    for (const std::string& line : file.lines) {
        ++number;
        std::optional<TrafficFileEntry> entry;
        if (!ParseTrafficLine(line, entry, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
        if (entry)
            entries.push_back(std::move(*entry));
    }
    return true;
}

bool AddTrafficOption(const std::string& option, const std::string& value,
                      TrafficOptions& options, std::string& error) {
    if (option == "--traffic") {
        TrafficSpec spec;
        if (!ParseTrafficSpec(value, spec, error))
            return false;
        options.generators.push_back(spec);
        return true;
    }
    if (option == "--traffic-file")
        return ReadTrafficFile(value, options.entries, error);
    error = "unknown option " + option;
    return false;
}

// ---------------------------------------------------------------------------

namespace {

struct Payload {
    enum class Kind { Frame, Raw, End } kind = Kind::Frame;
    MonitoredFrame frame;
    std::vector<uint8_t> raw;
};

struct Generator {
    TrafficSpec spec;
    std::mt19937 random;
    bool started = false;
    int64_t startMs = 0;
    int64_t made = 0;
    uint16_t nextDirection = 1;
};

}  // namespace

struct MonitorTraffic::Channel {
    std::deque<Payload> queue;
    std::vector<Generator> generators;
    // The frame being handed out, as bytes.
    bool inProgress = false;
    bool currentIsEnd = false;
    std::vector<uint8_t> current;
    size_t offset = 0;
    int nextIndex = 0;
    int64_t lastRequestMs = 0;
    bool everAsked = false;
    int endAfter = 0;
    int sinceEnd = 0;
    int delivered = 0;
    int dropped = 0;

    void Push(Payload p) {
        if (queue.size() >= kMonitorQueueLimit) {
            ++dropped;
            return;
        }
        queue.push_back(std::move(p));
    }
};

MonitorTraffic::MonitorTraffic() {
    SetClock(nullptr);
}

MonitorTraffic::~MonitorTraffic() = default;

void MonitorTraffic::SetClock(platform::Clock* clock) {
    if (!clock) {
        if (!steady_)
            steady_ = std::make_unique<platform::SteadyClock>();
        clock = steady_.get();
    }
    clock_ = clock;
    originMs_ = clock_->NowMs();
}

int64_t MonitorTraffic::Now() {
    return clock_->NowMs();
}

MonitorTraffic::Channel& MonitorTraffic::At(int slot, int channel) {
    auto& ch = channels_[{slot, channel}];
    if (!ch)
        ch = std::make_unique<Channel>();
    return *ch;
}

const MonitorTraffic::Channel* MonitorTraffic::Find(int slot, int channel) const {
    auto it = channels_.find({slot, channel});
    return it == channels_.end() ? nullptr : it->second.get();
}

void MonitorTraffic::Queue(int slot, int channel, MonitoredFrame frame) {
    Payload p;
    p.frame = std::move(frame);
    At(slot, channel).Push(std::move(p));
}

void MonitorTraffic::QueueRaw(int slot, int channel, std::vector<uint8_t> payload) {
    Payload p;
    p.kind = Payload::Kind::Raw;
    p.raw = std::move(payload);
    At(slot, channel).Push(std::move(p));
}

void MonitorTraffic::QueueEndMark(int slot, int channel) {
    Payload p;
    p.kind = Payload::Kind::End;
    At(slot, channel).Push(std::move(p));
}

void MonitorTraffic::AddGenerator(const TrafficSpec& spec) {
    Channel& ch = At(spec.slot, spec.channel);
    Generator g;
    g.spec = spec;
    g.random.seed(spec.seed);
    ch.generators.push_back(std::move(g));
    if (spec.endAfter > 0)
        ch.endAfter = spec.endAfter;
}

void MonitorTraffic::SetEndAfter(int slot, int channel, int n) {
    At(slot, channel).endAfter = n > 0 ? n : 0;
}

void MonitorTraffic::Apply(const TrafficOptions& options) {
    for (const TrafficSpec& spec : options.generators)
        AddGenerator(spec);
    for (const TrafficFileEntry& e : options.entries) {
        if (e.endMark)
            QueueEndMark(e.slot, e.channel);
        else
            Queue(e.slot, e.channel, e.frame);
    }
}

size_t MonitorTraffic::Pending(int slot, int channel) const {
    const Channel* ch = Find(slot, channel);
    return ch ? ch->queue.size() + (ch->inProgress ? 1 : 0) : 0;
}

int MonitorTraffic::Delivered(int slot, int channel) const {
    const Channel* ch = Find(slot, channel);
    return ch ? ch->delivered : 0;
}

int MonitorTraffic::Dropped(int slot, int channel) const {
    const Channel* ch = Find(slot, channel);
    return ch ? ch->dropped : 0;
}

// Frame k of a generator is due k / rate seconds after its start.
void MonitorTraffic::RunGenerators(Channel& ch, int64_t now) {
    for (Generator& g : ch.generators) {
        if (!g.started) {
            g.started = true;
            g.startMs = now;
            g.made = 0;
        }
        const double rate = g.spec.ratePerSecond;
        const auto due =
            static_cast<int64_t>(std::floor(static_cast<double>(now - g.startMs) * rate / 1000)) +
            1;
        const auto limit = static_cast<int64_t>(kMonitorQueueLimit);
        if (due - g.made > limit) {
            ch.dropped += static_cast<int>(due - g.made - limit);
            g.made = due - limit;
        }
        std::uniform_int_distribution<int> size(g.spec.minSize, g.spec.maxSize);
        std::uniform_int_distribution<int> byte(0, 255);
        for (; g.made < due; ++g.made) {
            const double atMs = static_cast<double>(g.startMs) + static_cast<double>(g.made) *
                                                                     1000 / rate;
            Payload p;
            p.frame.direction = g.nextDirection;
            g.nextDirection = g.nextDirection ? 0 : 1;
            p.frame.mode = g.spec.mode;
            p.frame.timeStamp =
                static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(atMs) - originMs_) /
                                      10);
            p.frame.data.resize(static_cast<size_t>(size(g.random)));
            for (uint8_t& b : p.frame.data)
                b = static_cast<uint8_t>(byte(g.random));
            ch.Push(std::move(p));
        }
    }
}

Response MonitorTraffic::Answer(PlcSimulator& plc, const Request& request) {
    const std::string_view t = request.text;
    if (!IsMonitorRequest(t))
        return Response::Nak(kNakBadRequest);
    const int slot = ParseSlot(t.substr(2, 2));
    const int index = ParseSlot(t.substr(6, 2));
    const int size = ParseSlot(t.substr(8, 2));
    if (slot < 0 || index < 0 || size <= 0)
        return Response::Nak(kNakBadRequest);
    ModuleState* module = plc.Module(slot);
    if (!module)
        return Response::Nak(kNakInvalidSlot);
    Channel& ch = At(slot, t.substr(4, 2) == "55" ? 232 : 422);

    const int64_t now = Now();
    if (ch.everAsked && now - ch.lastRequestMs > kMonitorIdleMs)
        for (Generator& g : ch.generators)
            g.started = false;
    ch.everAsked = true;
    ch.lastRequestMs = now;
    RunGenerators(ch, now);

    if (index == 0) {
        if (ch.inProgress) {
            ch.offset = 0;
        } else if (ch.queue.empty()) {
            return Response::Nak(kNakNothingToMonitor);
        } else {
            Payload p = std::move(ch.queue.front());
            ch.queue.pop_front();
            ch.current.clear();
            ch.currentIsEnd = p.kind == Payload::Kind::End;
            if (p.kind == Payload::Kind::End) {
                ch.current = {0xFF, 0xFF};
            } else if (p.kind == Payload::Kind::Raw) {
                ch.current = std::move(p.raw);
            } else {
                const size_t n = std::min(p.frame.data.size(), kMaxFrameData);
                if (MajorVersion(module->version) >= 3) {
                    const uint32_t stamp = p.frame.timeStamp.value_or(
                        static_cast<uint32_t>(std::max<int64_t>(0, now - originMs_) / 10));
                    PutU16(ch.current, p.frame.direction);
                    PutU16(ch.current, p.frame.mode);
                    PutU16(ch.current, static_cast<uint16_t>(n));
                    PutU16(ch.current, 0);
                    PutU16(ch.current, static_cast<uint16_t>(stamp & 0xFFFF));
                    PutU16(ch.current, static_cast<uint16_t>(stamp >> 16));
                }
                ch.current.insert(ch.current.end(), p.frame.data.begin(),
                                  p.frame.data.begin() + static_cast<long>(n));
            }
            ch.inProgress = true;
            ch.offset = 0;
        }
    } else if (!ch.inProgress || index != ch.nextIndex) {
        return Response::Nak(kNakBadRequest);
    }

    const size_t n = std::min({static_cast<size_t>(size), static_cast<size_t>(kMonitorChunkLimit),
                               ch.current.size() - ch.offset});
    const bool more = ch.offset + n < ch.current.size();
    const uint8_t fields[2] = {static_cast<uint8_t>(index), static_cast<uint8_t>(n)};
    std::string data = more ? "11" : "00";
    data += HexOf(fields, 2);
    data += HexOf(ch.current.data() + ch.offset, n);
    ch.offset += n;
    ch.nextIndex = (index + 1) % 100;
    if (!more) {
        ch.inProgress = false;
        if (!ch.currentIsEnd) {
            ++ch.delivered;
            if (ch.endAfter > 0 && ++ch.sinceEnd >= ch.endAfter) {
                ch.sinceEnd = 0;
                Payload end;
                end.kind = Payload::Kind::End;
                ch.queue.push_front(std::move(end));
                // Monitoring ends here: no backlog when it starts again.
                for (Generator& g : ch.generators)
                    g.started = false;
            }
        }
    }
    return Response::Ack(std::move(data));
}

void RegisterMonitorRequests(PlcSimulator& plc) {
    PlcSimulator::Handler blockRequests = plc.CommandHandler("z4");
    plc.RegisterCommand("z4", [blockRequests](PlcSimulator& p, const Request& r) {
        if (IsMonitorRequest(r.text))
            return p.Monitor().Answer(p, r);
        return blockRequests ? blockRequests(p, r) : Response::Nak(kNakBadRequest);
    });
}

}  // namespace velk::sim
