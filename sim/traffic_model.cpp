/*
 * Answers a PLC's monitor requests from one queue per slot and channel, filled by hand, from
 * options or by generators that run on a clock. Nothing runs in the background: Answer first lets
 * the generators catch up to the present, then takes one payload from the queue and hands it out
 * in chunks over several requests. Requests with index 0 start or restart a payload, later ones
 * must follow in sequence. RegisterMonitorRequests puts Answer in front of the handler that
 * already serves "z4".
 */
#include "sim/traffic_model.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <string>

#include "sim/monitor_traffic.h"
#include "sim/plc_simulator.h"

namespace velk::sim {

namespace {

// A channel nobody has asked for this long was not being monitored: its
// generators start afresh at the next request instead of catching up.
constexpr int64_t kMonitorIdleMs = 1000;

// Low byte first: 0x1234 goes out as 0x34, 0x12.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

// The ten characters are "z4", then two each for slot, channel code, chunk index and size:
// "z403550012" asks slot 3, code 55, for chunk 0 with up to 12 bytes. The length is tested first
// because substr throws when it starts past the end.
bool IsMonitorRequest(std::string_view t) {
    return t.size() == 10 && t.substr(0, 2) == "z4" &&
           (t.substr(4, 2) == "55" || t.substr(4, 2) == "66");
}

namespace {

struct Payload {
    enum class Kind { Frame, Raw, End } kind = Kind::Frame;
    MonitoredFrame frame;
    std::vector<uint8_t> raw;
};

// --traffic: frames of random size and bytes, alternating direction.
class RandomFrames final : public FrameMaker {
  public:
    // The random sequence depends on the seed alone, so the same spec gives the same frames in
    // every run.
    explicit RandomFrames(const TrafficSpec& spec) : spec_(spec) { random_.seed(spec.seed); }
    MonitoredFrame Next() override {
        MonitoredFrame f;
        f.direction = nextDirection_;
        nextDirection_ = nextDirection_ ? 0 : 1;
        f.mode = spec_.mode;
        std::uniform_int_distribution<int> size(spec_.minSize, spec_.maxSize);
        std::uniform_int_distribution<int> byte(0, 255);
        f.data.resize(static_cast<size_t>(size(random_)));
        for (uint8_t& b : f.data)
            b = static_cast<uint8_t>(byte(random_));
        return f;
    }

  private:
    TrafficSpec spec_;
    std::mt19937 random_;
    uint16_t nextDirection_ = 1;
};

// Clearing started makes RunGenerators take a new start time and count from 0. The maker is kept,
// so its frames go on from where they were.
struct Generator {
    double ratePerSecond = 50;
    std::unique_ptr<FrameMaker> maker;
    bool started = false;
    int64_t startMs = 0;
    int64_t made = 0;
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
        // A full queue drops the newcomer and keeps what is already waiting.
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

// A given clock is not owned and must outlive its use here; nullptr selects a steady clock that is
// made once and kept. Either way the origin moves to now, and time stamps count from there.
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

// Creates the channel on first use, whereas Find leaves the map alone so that the const counters
// can report 0 for an unknown one.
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
    AddGenerator(spec.slot, spec.channel, spec.ratePerSecond, std::make_unique<RandomFrames>(spec));
    // The end mark setting belongs to the channel, not to the generator. A spec without one leaves
    // an earlier setting in place.
    if (spec.endAfter > 0)
        At(spec.slot, spec.channel).endAfter = spec.endAfter;
}

void MonitorTraffic::AddGenerator(int slot, int channel, double ratePerSecond,
                                  std::unique_ptr<FrameMaker> maker) {
    Generator g;
    g.ratePerSecond = ratePerSecond;
    g.maker = std::move(maker);
    At(slot, channel).generators.push_back(std::move(g));
}

void MonitorTraffic::SetEndAfter(int slot, int channel, int n) {
    At(slot, channel).endAfter = n > 0 ? n : 0;
}

void MonitorTraffic::Apply(const TrafficOptions& options) {
    for (const TrafficSpec& spec : options.generators)
        AddGenerator(spec);
    // A frame file with rate 0 gets no generator; RunGenerators divides by the rate.
    for (const FrameTrafficSpec& spec : options.frameFiles)
        if (spec.ratePerSecond > 0)
            AddGenerator(spec.slot, spec.channel, spec.ratePerSecond, MakeFrameTraffic(spec));
    for (const TrafficFileEntry& e : options.entries) {
        if (e.endMark)
            QueueEndMark(e.slot, e.channel);
        else
            Queue(e.slot, e.channel, e.frame);
    }
}

size_t MonitorTraffic::Pending(int slot, int channel) const {
    const Channel* ch = Find(slot, channel);
    // A payload partly handed out has left the queue but still counts as one.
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
        const double rate = g.ratePerSecond;
        // The 1 is for frame 0, due at once. At 50 a second and 100 ms after the start, floor(100
        // * 50 / 1000) + 1 = 6 frames are due, numbers 0 to 5.
        const auto due =
            static_cast<int64_t>(std::floor(static_cast<double>(now - g.startMs) * rate / 1000)) +
            1;
        const auto limit = static_cast<int64_t>(kMonitorQueueLimit);
        // Skips the oldest overdue frames without making them and counts them as dropped. Moving
        // made forward keeps the due times of the remaining frames right.
        if (due - g.made > limit) {
            ch.dropped += static_cast<int>(due - g.made - limit);
            g.made = due - limit;
        }
        for (; g.made < due; ++g.made) {
            // Stamps the frame with its due time, not the time of the request, in units of 10 ms
            // since the origin: frame 3 at 50 a second is due 60 ms after the start, so 6 units
            // later. A time before the origin counts as 0.
            const double atMs =
                static_cast<double>(g.startMs) + static_cast<double>(g.made) * 1000 / rate;
            Payload p;
            p.frame = g.maker->Next();
            p.frame.timeStamp = static_cast<uint32_t>(
                std::max<int64_t>(0, static_cast<int64_t>(atMs) - originMs_) / 10);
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
    // Only the generators restart after a long gap; payloads already queued stay.
    if (ch.everAsked && now - ch.lastRequestMs > kMonitorIdleMs)
        for (Generator& g : ch.generators)
            g.started = false;
    ch.everAsked = true;
    ch.lastRequestMs = now;
    RunGenerators(ch, now);

    if (index == 0) {
        // Index 0 in the middle of a payload sends it again from the beginning. The next one is
        // taken only after the last chunk has been answered.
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
                // The cut comes before the header is written, so the length field matches the
                // bytes that follow. Raw payloads are not cut.
                const size_t n = std::min(p.frame.data.size(), kMaxFrameData);
                if (MajorVersion(module->version) >= 3) {
                    const uint32_t stamp = p.frame.timeStamp.value_or(
                        static_cast<uint32_t>(std::max<int64_t>(0, now - originMs_) / 10));
                    // From version 3 on, six 16-bit fields, 12 bytes, stand before the data, with
                    // the time stamp's low half first. Older modules send the data alone.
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

    // A version 3 frame with 8 data bytes is 20 bytes long. Asked for 12 at a time, if
    // kMonitorChunkLimit allows that, it goes out as 12 bytes marked "11" for more to come, then 8
    // marked "00".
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
        // End marks are not counted, so they neither add to the deliveries nor bring on another
        // end mark.
        if (!ch.currentIsEnd) {
            ++ch.delivered;
            if (ch.endAfter > 0 && ++ch.sinceEnd >= ch.endAfter) {
                ch.sinceEnd = 0;
                Payload end;
                end.kind = Payload::Kind::End;
                // Goes to the front, ahead of frames already waiting, and past the queue limit, so
                // it directly follows the last counted frame.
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
    // Fetched before the registration below replaces it. The lambda keeps its own copy and passes
    // on every "z4" request that is not a monitor request.
    PlcSimulator::Handler blockRequests = plc.CommandHandler("z4");
    plc.RegisterCommand("z4", [blockRequests](PlcSimulator& p, const Request& r) {
        if (IsMonitorRequest(r.text))
            return p.Monitor().Answer(p, r);
        return blockRequests ? blockRequests(p, r) : Response::Nak(kNakBadRequest);
    });
}

}  // namespace velk::sim
