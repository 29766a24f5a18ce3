#include "sim/frame_traffic.h"

#include <cstdlib>
#include <sstream>

#include "document/frame_file.h"
#include "sim/monitor_traffic.h"
#include "sim/plc_simulator.h"

namespace velk::sim {

namespace {

constexpr size_t kMaxFrameData = 512;

// Reading a frame file may show the editor's message; the simulator says
// why in its own error instead.
class QuietShell final : public platform::Shell {
  public:
    using platform::Shell::Message;
    platform::Answer Message(platform::WindowRef, const platform::MessageSpec&) override {
        return platform::Answer::Ok;
    }
    void Trace(std::string_view) override {}
    void Beep() override {}
    std::optional<std::string> AskFileName(platform::WindowRef,
                                           const platform::FileDialogSpec&) override {
        return std::nullopt;
    }
    void PumpMessages() override {}
    std::unique_ptr<platform::ProgressWindow> OpenProgress(platform::WindowRef, int*) override {
        return nullptr;
    }
    void EnableMenuCommand(platform::WindowRef, int, bool) override {}
    void PostUserMessage(platform::WindowRef, int) override {}
};

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::vector<uint8_t> FillLayout(const FrameLayouts::Layout& layout, std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255);
    const std::vector<FrameLayouts::Byte>& bytes = layout.bytes;
    std::vector<uint8_t> out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const FrameLayouts::Byte& b = bytes[i];
        if (!b.any) {
            out.push_back(b.value);
        } else if (!b.text) {
            out.push_back(static_cast<uint8_t>(byte(random)));
        } else {
            // A data byte as text: its two hex digits.
            const int v = byte(random);
            out.push_back(static_cast<uint8_t>(kHexDigits[v >> 4]));
            if (i + 1 < bytes.size() && bytes[i + 1].text && bytes[i + 1].part == b.part) {
                out.push_back(static_cast<uint8_t>(kHexDigits[v & 15]));
                ++i;
            }
        }
    }
    return out;
}

bool Takes(const FrameLayouts::Layout& layout) {
    return (layout.direction == 1 || layout.direction == 2) && !layout.bytes.empty() &&
           layout.bytes.size() <= kMaxFrameData;
}

MonitoredFrame FrameOf(const FrameLayouts::Layout& layout, uint16_t mode, std::mt19937& random) {
    MonitoredFrame f;
    f.direction = layout.direction == 1 ? 1 : 0;
    f.mode = mode;
    f.data = FillLayout(layout, random);
    return f;
}

const FrameLayouts::Layout* FindLayout(const FrameLayouts& layouts, int n) {
    for (const FrameLayouts::Layout& l : layouts.Layouts())
        if (l.frame == n)
            return &l;
    return nullptr;
}

class DocumentFrames final : public FrameMaker {
  public:
    explicit DocumentFrames(const FrameTrafficSpec& spec)
        : layouts_(*spec.document), order_(spec.order), mode_(spec.mode) {
        random_.seed(spec.seed);
        for (int n : spec.frames)
            if (const FrameLayouts::Layout* l = FindLayout(layouts_, n))
                taken_.push_back(l);
    }
    MonitoredFrame Next() override {
        if (taken_.empty())
            return {};
        size_t at = next_;
        if (order_ == FrameTrafficSpec::Order::Random)
            at = std::uniform_int_distribution<size_t>(0, taken_.size() - 1)(random_);
        else
            next_ = (next_ + 1) % taken_.size();
        return FrameOf(*taken_[at], mode_, random_);
    }

  private:
    FrameLayouts layouts_;
    FrameTrafficSpec::Order order_;
    uint16_t mode_;
    std::mt19937 random_;
    std::vector<const FrameLayouts::Layout*> taken_;
    size_t next_ = 0;
};

}  // namespace

std::optional<MonitoredFrame> MakeDocumentFrame(const Image& document, int n, uint16_t mode,
                                                std::mt19937& random) {
    return MakeDocumentFrame(FrameLayouts(document), n, mode, random);
}

std::optional<MonitoredFrame> MakeDocumentFrame(const FrameLayouts& layouts, int n, uint16_t mode,
                                                std::mt19937& random) {
    const FrameLayouts::Layout* l = FindLayout(layouts, n);
    if (!l || !Takes(*l))
        return std::nullopt;
    return FrameOf(*l, mode, random);
}

std::unique_ptr<FrameMaker> MakeFrameTraffic(const FrameTrafficSpec& spec) {
    return std::make_unique<DocumentFrames>(spec);
}

bool ParseFrameTrafficSpec(const std::string& text, FrameTrafficSpec& spec, std::string& error) {
    const std::string usage =
        "--traffic-frames takes SLOT:CHANNEL:FILE.frm[,rate=N/s][,seed=S][,order=turn|random]";
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos)
        return error = usage, false;
    spec = FrameTrafficSpec{};
    long n = 0;
    const std::string slot = text.substr(0, first);
    if (!ParseLong(slot, n) || n < 0 || n >= kSlotCount)
        return error = "bad traffic slot '" + slot + "' (0 to 55)", false;
    spec.slot = static_cast<int>(n);
    const std::string channel = text.substr(first + 1, second - first - 1);
    if (!ParseLong(channel, n) || (n != 232 && n != 422))
        return error = "bad traffic channel '" + channel + "' (232 or 422)", false;
    spec.channel = static_cast<int>(n);

    // The keys stand at the end: a file name may hold commas of its own.
    std::string path = text.substr(second + 1);
    std::vector<std::string> keys;
    for (;;) {
        const size_t comma = path.rfind(',');
        if (comma == std::string::npos)
            break;
        const std::string kv = path.substr(comma + 1);
        const std::string key = kv.substr(0, kv.find('='));
        if (kv.find('=') == std::string::npos ||
            (key != "rate" && key != "seed" && key != "order" && key != "mode"))
            break;
        keys.insert(keys.begin(), kv);
        path.resize(comma);
    }
    if (path.empty())
        return error = usage, false;
    spec.path = path;
    for (const std::string& kv : keys) {
        const size_t eq = kv.find('=');
        const std::string key = kv.substr(0, eq), value = kv.substr(eq + 1);
        if (key == "rate") {
            std::string number = value;
            if (number.size() > 2 && number.substr(number.size() - 2) == "/s")
                number.resize(number.size() - 2);
            char* end = nullptr;
            const double rate = std::strtod(number.c_str(), &end);
            if (number.empty() || !end || *end != '\0' || !(rate >= 0) || rate > 10000)
                return error = "bad traffic rate '" + value + "' (frames a second, e.g. 10/s)",
                       false;
            spec.ratePerSecond = rate;
        } else if (key == "seed") {
            if (!ParseLong(value, n) || n < 0 || static_cast<unsigned long long>(n) > 0xFFFFFFFFull)
                return error = "bad traffic seed '" + value + "'", false;
            spec.seed = static_cast<uint32_t>(n);
        } else if (key == "order") {
            if (value == "turn")
                spec.order = FrameTrafficSpec::Order::Turn;
            else if (value == "random")
                spec.order = FrameTrafficSpec::Order::Random;
            else
                return error = "bad traffic order '" + value + "' (turn or random)", false;
        } else {  // mode
            if (!ParseLong(value, n) || n < 0 || n > 0xFFFF)
                return error = "bad traffic mode '" + value + "'", false;
            spec.mode = static_cast<uint16_t>(n);
        }
    }

    auto document = std::make_shared<Image>();
    ResetToDefaults(*document);
    int32_t portIndex = 0;
    QuietShell quiet;
    std::string reason;
    if (!ReadFrameFileInto(path, *document, portIndex, quiet, nullptr, &reason))
        return error = "cannot read frame file " + path + (reason.empty() ? "" : ": " + reason),
               false;
    NormaliseSegments(*document);
    const uint16_t fileChannel = document->U16(doc::kChannel);
    if (fileChannel != spec.channel)
        return error = path + " holds the frames of channel " + std::to_string(fileChannel) +
                       ", not " + std::to_string(spec.channel),
               false;
    const FrameLayouts layouts(*document);
    for (const FrameLayouts::Layout& l : layouts.Layouts()) {
        if (l.bytes.size() > kMaxFrameData)
            return error = path + ": frame " + std::to_string(l.frame) + " is " +
                           std::to_string(l.bytes.size()) +
                           " bytes long, a monitored frame holds at most 512",
                   false;
        if (Takes(l))
            spec.frames.push_back(l.frame);
    }
    if (spec.frames.empty())
        return error = path + " defines no Send or Receive frame of a byte or more", false;
    spec.document = std::move(document);
    return true;
}

}  // namespace velk::sim
