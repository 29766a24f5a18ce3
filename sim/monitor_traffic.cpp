/*
 * Turns the traffic options of the command line, and the lines of a traffic file, into checked
 * records; it sends nothing itself. AddTrafficOption takes one option at a time, picks the parser
 * by the option's name and gathers the results in a TrafficOptions. A line that names a frame by
 * number stays a placeholder until ResolveFrameLines fills it in, so that call has to come after
 * the last option: the frame file may be given later than the line that uses it. The option and
 * line parsers return false with a message in error, and ReadTrafficFile puts the path and line
 * number in front of it.
 */
#include "sim/monitor_traffic.h"

#include <cstdlib>
#include <random>
#include <sstream>

#include "codec/hex_text.h"
#include "platform/input_file.h"
#include "sim/plc_simulator.h"

namespace velk::sim {

// Base 0 lets the prefix choose the base: "0x10" is 16, "010" is 8, and "09" fails because 9 is no
// octal digit. A number too large for a long comes back as the nearest limit, not as a failure, so
// a range check is up to the caller. out is written even when trailing characters make the parse
// fail.
bool ParseLong(const std::string& text, long& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 0);
    return end && *end == '\0';
}

namespace {

// Shared by the size key and the hex lines. The error messages spell out 512 themselves, so a
// change here has to be made there too.
constexpr size_t kMaxFrameData = 512;

// The channel is the interface's number, not an index. On failure the caller's value stays as it
// was.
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

}  // namespace

// Splits at the first two colons: "3:232:rate=50/s,size=8..64" gives slot 3, channel 232 and the
// key list. The spec is reset first, so a key left out keeps its default; of a repeated key the
// last one counts. After a failure the spec may be partly filled and is not to be used.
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
    // An empty list, as in "3:232:", makes no pass and leaves all defaults. An empty item between
    // two commas is refused as an unknown key.
    while (std::getline(keys, kv, ',')) {
        const size_t eq = kv.find('=');
        const std::string key = kv.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : kv.substr(eq + 1);
        long n = 0;
        if (key == "rate") {
            // The "/s" is optional: "50/s" and "50" both give 50. A bare "/s" is not cut and then
            // fails as a number.
            std::string number = value;
            if (number.size() > 2 && number.substr(number.size() - 2) == "/s")
                number.resize(number.size() - 2);
            char* end = nullptr;
            const double rate = std::strtod(number.c_str(), &end);
            // Written as !(rate > 0) so that "nan", which strtod accepts, is refused as well; rate
            // <= 0 would let it through.
            if (number.empty() || !end || *end != '\0' || !(rate > 0) || rate > 10000) {
                error = "bad traffic rate '" + value + "' (frames a second, e.g. 50/s)";
                return false;
            }
            spec.ratePerSecond = rate;
        } else if (key == "size") {
            const size_t dots = value.find("..");
            long low = 0, high = 0;
            // A single number stands for both ends: "size=20" becomes 20..20, with the comma
            // expression copying low to high. In "8.." the second half is empty, which ParseLong
            // refuses.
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
            // 0 is refused here although it is the field's default; to get no end marks, leave the
            // key out.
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

// Has three outcomes: true with an entry, true without one for a blank or comment line, and false
// with an error. The entry is built in a local and handed over only when the whole line is good,
// so a failure leaves the caller's entry empty.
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
        error = "a direction (tx, rx), frame or end is missing";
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
    if (direction == "frame") {
        std::string number, rest;
        long n = 0;
        if (!(words >> number) || !ParseLong(number, n) || n < 0 || n > 63) {
            error = "bad frame number '" + number + "' (0 to 63, as the frame list numbers them)";
            return false;
        }
        if (words >> rest) {
            error = "nothing may follow the frame number";
            return false;
        }
        // Only the number is kept. A value of 0 or more marks the entry for ResolveFrameLines,
        // which replaces the still empty frame.
        e.frameNumber = static_cast<int>(n);
        entry = std::move(e);
        return true;
    }
    if (direction == "tx" || direction == "1")
        e.frame.direction = 1;
    else if (direction == "rx" || direction == "0")
        e.frame.direction = 0;
    else {
        error = "bad direction '" + direction + "' (tx, rx, frame or end)";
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
    // The words are joined before the digits are paired, so spaces may fall anywhere: "0 1A B"
    // reads as 01 AB, and only the total has to be even. No words at all give a frame without
    // bytes, which is accepted.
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

// Appends to entries, so several files add up in the order given. Entries from the lines before a
// bad one stay in the list when it returns false.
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
        // Counts blank and comment lines too, so the number matches what an editor shows.
        ++number;
        std::optional<TrafficFileEntry> entry;
        if (!ParseTrafficLine(line, entry, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
        if (entry) {
            // Kept with the entry because a frame number is checked only later, in
            // ResolveFrameLines, when the line itself is gone.
            entry->where = path + ":" + std::to_string(number);
            entries.push_back(std::move(*entry));
        }
    }
    return true;
}

bool AddTrafficOption(const std::string& option, const std::string& value,
                      TrafficOptions& options, std::string& error) {
    if (option == "--traffic") {
        TrafficSpec spec;
        // Parsed into a local, so a bad value adds no generator.
        if (!ParseTrafficSpec(value, spec, error))
            return false;
        options.generators.push_back(spec);
        return true;
    }
    if (option == "--traffic-frames") {
        FrameTrafficSpec spec;
        if (!ParseFrameTrafficSpec(value, spec, error))
            return false;
        // ResolveFrameLines finds the file by slot and channel and stops at the first match, so a
        // second file for the same channel could never be used by a numbered line.
        for (const FrameTrafficSpec& other : options.frameFiles) {
            if (other.slot == spec.slot && other.channel == spec.channel) {
                error = "--traffic-frames names slot " + std::to_string(spec.slot) + " channel " +
                        std::to_string(spec.channel) + " twice";
                return false;
            }
        }
        options.frameFiles.push_back(std::move(spec));
        return true;
    }
    if (option == "--traffic-file")
        return ReadTrafficFile(value, options.entries, error);
    error = "unknown option " + option;
    return false;
}

// Entries are filled in place and in order; when one fails, those before it already hold their
// frames.
bool ResolveFrameLines(TrafficOptions& options, std::string& error) {
    // Both vectors run parallel to options.frameFiles: index i means the same file in all three.
    // The random generator of a file is seeded once and carried from entry to entry, so the same
    // options give the same frames, while adding a numbered line can change later frames of that
    // channel.
    std::vector<std::mt19937> randoms;
    std::vector<FrameLayouts> layouts;
    for (const FrameTrafficSpec& spec : options.frameFiles) {
        randoms.emplace_back(spec.seed);
        // The document is dereferenced unchecked, so each frame file spec must carry one by now.
        layouts.emplace_back(*spec.document);
    }
    for (TrafficFileEntry& e : options.entries) {
        // Frames written out in hex and end marks are complete already.
        if (e.frameNumber < 0)
            continue;
        const std::string where = e.where.empty() ? "" : e.where + ": ";
        size_t i = 0;
        while (i < options.frameFiles.size() && (options.frameFiles[i].slot != e.slot ||
                                                 options.frameFiles[i].channel != e.channel))
            ++i;
        if (i == options.frameFiles.size()) {
            error = where + "frame " + std::to_string(e.frameNumber) + " of slot " +
                    std::to_string(e.slot) + " channel " + std::to_string(e.channel) +
                    ": no --traffic-frames file is given for that channel";
            return false;
        }
        const FrameTrafficSpec& spec = options.frameFiles[i];
        std::optional<MonitoredFrame> frame =
            MakeDocumentFrame(layouts[i], e.frameNumber, spec.mode, randoms[i]);
        if (!frame) {
            error = where + spec.path + " has no frame " + std::to_string(e.frameNumber) +
                    " to send or receive (not defined, no direction, no byte, or longer than "
                    "512 bytes)";
            return false;
        }
        e.frame = std::move(*frame);
    }
    return true;
}

}  // namespace velk::sim
