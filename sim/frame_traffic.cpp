/*
 * Turns the Send and Receive frames of a frame file into monitored frames with random contents. An
 * option's text goes through ParseFrameTrafficText, then ParseFrameTrafficSpec reads and checks
 * the file and lists the frames to use; MakeFrameTraffic builds a generator from that spec, so the
 * spec must have been parsed successfully first. MakeDocumentFrame makes a single frame on
 * request. Both ways share FrameOf and FillLayout and draw from a random generator owned by the
 * caller or by the DocumentFrames object.
 */
#include "sim/frame_traffic.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "document/frame_file.h"
#include "sim/key_values.h"
#include "sim/monitor_traffic.h"
#include "sim/plc_simulator.h"

namespace velk::sim {

namespace {

// Reading a frame file may show the editor's message; the simulator says
// why in its own error instead.
class QuietShell final : public platform::Shell {
  public:
    using platform::Shell::Message;
    // Answers at once, so a message raised during reading waits for nobody; the cause comes back
    // through the reason argument of ReadFrameFileInto.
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

// Gives one output byte per layout byte: a fixed byte as it stands, a random raw byte, or random
// hex text. Text bytes go in pairs, high digit first: v = 167 (0xA7) gives 'A' and then '7'.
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
            // The low digit goes out only when the next byte is text of the same part; a lone last
            // text byte gets just the high digit, so out keeps the layout's length and no part
            // spills into the next.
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
    // Layout direction 1 stays 1; 2, the other one Takes lets through, becomes 0.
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

// taken_ points into layouts_, so layouts_ must stay unchanged while the object lives, and a copy
// of the object would still point at the original's layouts.
class DocumentFrames final : public FrameMaker {
  public:
    // Needs spec.document to be set. The frame numbers are expected to have passed Takes already;
    // a number with no layout is left out.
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
        // Random order draws from the same generator as the frame bytes, so one seed fixes both.
        // In turn, three frames go 0, 1, 2, 0, and next_ stays below taken_.size().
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
    // Refused before random is touched, so a refusal does not shift the bytes of later frames.
    if (!l || !Takes(*l))
        return std::nullopt;
    return FrameOf(*l, mode, random);
}

std::unique_ptr<FrameMaker> MakeFrameTraffic(const FrameTrafficSpec& spec) {
    return std::make_unique<DocumentFrames>(spec);
}

namespace {

const std::vector<std::string> kFrameKeys = {"rate", "seed", "order", "mode"};

// The item before the first comma of text, up to its '=', when it is a key.
bool StartsWithKey(const std::string& text, const std::vector<std::string>& keys) {
    const size_t eq = text.find('=');
    // An '=' behind the first comma belongs to a later item, as in x.frm,rate=5, so that text
    // starts with a file name.
    if (eq == std::string::npos || text.find(',') < eq)
        return false;
    const std::string key = text.substr(0, eq);
    return key == "file" || std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

bool ParseFrameTrafficText(const std::string& text, FrameTrafficSpec& spec, std::string& error) {
    const std::string usage =
        "SLOT:CHANNEL:FILE.frm[,rate=N/s][,seed=S][,order=turn|random][,mode=M] or "
        "SLOT:CHANNEL:[KEY=VALUE,...]file=PATH";
    // Reset first, so keys not given have their defaults and nothing is left of an earlier parse.
    spec = FrameTrafficSpec{};
    std::string rest;
    if (!ParseTrafficTarget(text, "--traffic-frames", usage, spec.slot, spec.channel, rest, error))
        return false;

    std::string path;
    std::vector<KeyValue> values;
    // Keys first, then file=PATH taking the rest: any file name at all.
    bool named = false;
    // Steps from item to item while each starts with a known key. rate=5,file=a,b.frm ends at
    // file= and is the named form; rate=5,x.frm ends at x.frm and is taken below, whole, as a file
    // name.
    for (size_t at = 0; StartsWithKey(rest.substr(at), kFrameKeys);) {
        if (rest.compare(at, 5, "file=") == 0) {
            named = true;
            break;
        }
        const size_t comma = rest.find(',', at);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    if (named) {
        if (!ReadKeyValues(rest, kFrameKeys, {"file"}, "--traffic-frames", values, error))
            return false;
        // file takes all the rest, so it is the last item. It has to come off the list, because
        // the loop below treats whatever is not rate, seed or order as mode.
        path = values.back().value;
        values.pop_back();
    } else {
        // FILE,KEY=VALUE...: the keys stand at the end, and a file name may
        // hold commas of its own.
        path = rest;
        size_t keysAt = std::string::npos;
        // Peels known keys off the end. For a,b.frm,rate=5,seed=2 it drops seed=2 and rate=5,
        // stops at b.frm and leaves the path a,b.frm. path only shrinks from its end, so keysAt is
        // a valid position in rest as well. An item with an unknown key stays in the file name.
        for (;;) {
            const size_t comma = path.rfind(',');
            if (comma == std::string::npos)
                break;
            const std::string kv = path.substr(comma + 1);
            const size_t eq = kv.find('=');
            if (eq == std::string::npos || std::find(kFrameKeys.begin(), kFrameKeys.end(),
                                                     kv.substr(0, eq)) == kFrameKeys.end())
                break;
            keysAt = comma + 1;
            path.resize(comma);
        }
        if (keysAt != std::string::npos &&
            !ReadKeyValues(rest.substr(keysAt), kFrameKeys, {}, "--traffic-frames", values, error))
            return false;
    }
    if (path.empty())
        return error = "--traffic-frames takes " + usage, false;
    spec.path = path;
    for (const KeyValue& kv : values) {
        long long n = 0;
        bool ok = true;
        if (kv.key == "rate") {
            ok = ParseTrafficRate(kv.value, true, spec.ratePerSecond, error);
        } else if (kv.key == "seed") {
            ok = ReadWholeNumber(kv.value, 0, 0xFFFFFFFFLL, n, error);
            spec.seed = static_cast<uint32_t>(n);
        } else if (kv.key == "order") {
            if (kv.value == "turn")
                spec.order = FrameTrafficSpec::Order::Turn;
            else if (kv.value == "random")
                spec.order = FrameTrafficSpec::Order::Random;
            else
                ok = (error = "takes turn or random, not " + kv.value, false);
        } else {  // mode
            ok = ReadWholeNumber(kv.value, 0, 0xFFFF, n, error);
            spec.mode = static_cast<uint16_t>(n);
        }
        // The branches above leave only the complaint in error; the option and key go in front of
        // it here.
        if (!ok)
            return error = "--traffic-frames " + kv.key + " " + error, false;
    }
    return true;
}

bool ParseFrameTrafficSpec(const std::string& text, FrameTrafficSpec& spec, std::string& error) {
    if (!ParseFrameTrafficText(text, spec, error))
        return false;
    const std::string& path = spec.path;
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
        // Tested before Takes, which would drop an over-long frame without a word; here it fails
        // the whole file, whatever the frame's direction.
        if (l.bytes.size() > kMaxFrameData)
            return error = path + ": frame " + std::to_string(l.frame) + " is " +
                           std::to_string(l.bytes.size()) +
                           " bytes long, a monitored frame holds at most 512",
                   false;
        if (Takes(l)) {
            spec.frames.push_back(l.frame);
            spec.longest = std::max(spec.longest, l.bytes.size());
        }
    }
    if (spec.frames.empty())
        return error = path + " defines no Send or Receive frame of a byte or more", false;
    // Set last, so document stays null after a failure, while frames and longest may already hold
    // part of the list.
    spec.document = std::move(document);
    return true;
}

}  // namespace velk::sim
