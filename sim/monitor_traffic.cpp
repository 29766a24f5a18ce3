/*
 * Turns the traffic options of the command line, and the lines of a traffic file, into the lists
 * of TrafficOptions. AddTrafficOption picks the parser by option name and appends what it yields,
 * so generators, frame files and file entries keep the order they were given in. A "frame N" line
 * stores just its number at first; ResolveFrameLines builds the frame later and therefore has to
 * run after the last option is added. Parsers report failure by returning false with a message in
 * error, and callers put the option or the file and line in front of it.
 */
#include "sim/monitor_traffic.h"

#include <cstdlib>
#include <random>
#include <sstream>

#include "codec/hex_text.h"
#include "platform/input_file.h"
#include "sim/key_values.h"
#include "sim/plc_simulator.h"

namespace velk::sim {

namespace {

// The range check against kSlotCount comes first, so the narrowing to int loses nothing. On
// failure slot keeps its old value.
bool ReadSlot(const std::string& text, int& slot, std::string& error) {
    long long n = 0;
    if (!ReadWholeNumber(text, 0, kSlotCount - 1, n, error))
        return false;
    slot = static_cast<int>(n);
    return true;
}

// Compares the exact text before converting, so std::stoi sees nothing but "232" or "422" and
// cannot throw. An empty text is reported as "nothing", which is what a line that ends after the
// slot produces.
bool ReadChannel(const std::string& text, int& channel, std::string& error) {
    if (text == "232" || text == "422") {
        channel = std::stoi(text);
        return true;
    }
    error = "takes 232 or 422, not " + (text.empty() ? std::string("nothing") : text);
    return false;
}

// "50/s" or "50": frames a second.
bool ReadRate(const std::string& value, bool zeroAllowed, double& rate, std::string& error) {
    std::string number = value;
    // Strips the unit before the number is read: "50/s" has 4 characters, loses 2 and leaves "50".
    // A bare "/s" is not longer than 2, stays whole and goes to ReadNumber as it is.
    if (number.size() > 2 && number.compare(number.size() - 2, 2, "/s") == 0)
        number.resize(number.size() - 2);
    if (!ReadNumber(number, 0, 10000, !zeroAllowed, rate, error)) {
        error += " (frames a second, e.g. 50/s)";
        return false;
    }
    return true;
}

}  // namespace

// Cuts at the first two colons and leaves later ones in rest. For "2:232:rate=50/s" the colons are
// at 1 and 5, so the slot is "2", the channel is the 3 characters from 2 on, and rest is
// "rate=50/s". Slot may already be set when the channel is refused.
bool ParseTrafficTarget(const std::string& text, const std::string& option,
                        const std::string& usage, int& slot, int& channel, std::string& rest,
                        std::string& error) {
    const size_t first = text.find(':');
    // A missing first colon makes second npos as well, so the one test below covers both.
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos)
        return error = option + " takes " + usage, false;
    if (!ReadSlot(text.substr(0, first), slot, error))
        return error = option + " slot " + error, false;
    if (!ReadChannel(text.substr(first + 1, second - first - 1), channel, error))
        return error = option + " channel " + error, false;
    rest = text.substr(second + 1);
    return true;
}

bool ParseTrafficRate(const std::string& value, bool zeroAllowed, double& rate,
                      std::string& error) {
    return ReadRate(value, zeroAllowed, rate, error);
}

// Starts from the defaults of TrafficSpec, so a key left out keeps its default. A failure can
// leave spec half filled; AddTrafficOption parses into a local and drops it in that case.
bool ParseTrafficSpec(const std::string& text, TrafficSpec& spec, std::string& error) {
    spec = TrafficSpec{};
    std::string rest;
    if (!ParseTrafficTarget(text, "--traffic", "SLOT:CHANNEL:rate=N/s,size=A..B", spec.slot,
                            spec.channel, rest, error))
        return false;
    std::vector<KeyValue> values;
    if (!ReadKeyValues(rest, {"rate", "size", "mode", "end-after", "seed"}, {}, "--traffic", values,
                       error))
        return false;
    for (const KeyValue& kv : values) {
        long long n = 0;
        bool ok = true;
        if (kv.key == "rate") {
            ok = ReadRate(kv.value, false, spec.ratePerSecond, error);
        } else if (kv.key == "size") {
            const size_t dots = kv.value.find("..");
            long long low = 0, high = 0;
            const long long most = static_cast<long long>(kMaxFrameData);
            // A single number stands for both ends: "16" gives 16..16 through the comma
            // expression. In "8..64" the second number is read with the first as its lower limit,
            // which is how "64..8" gets refused.
            ok = dots == std::string::npos
                     ? ReadWholeNumber(kv.value, 0, most, low, error) && (high = low, true)
                     : ReadWholeNumber(kv.value.substr(0, dots), 0, most, low, error) &&
                           ReadWholeNumber(kv.value.substr(dots + 2), low, most, high, error);
            if (ok) {
                spec.minSize = static_cast<int>(low);
                spec.maxSize = static_cast<int>(high);
            } else {
                error += " (size=A..B, A <= B)";
            }
        } else if (kv.key == "mode") {
            ok = ReadWholeNumber(kv.value, 0, 0xFFFF, n, error);
            spec.mode = static_cast<uint16_t>(n);
        } else if (kv.key == "end-after") {
            // The range starts at 1, so the 0 that means never comes from leaving the key out.
            ok = ReadWholeNumber(kv.value, 1, 1000000, n, error);
            spec.endAfter = static_cast<int>(n);
        } else {
            // ReadKeyValues was given five keys and four are handled above, which leaves seed. The
            // upper limit is the largest 32-bit value, so the cast keeps the number whole.
            ok = ReadWholeNumber(kv.value, 0, 0xFFFFFFFFLL, n, error);
            spec.seed = static_cast<uint32_t>(n);
        }
        if (!ok)
            return error = "--traffic " + kv.key + " " + error, false;
    }
    return true;
}

// There are three outcomes: false with an error, true with no entry for a blank or comment line,
// and true with an entry. The entry is set only once the whole line has been accepted.
bool ParseTrafficLine(const std::string& input, std::optional<TrafficFileEntry>& entry,
                      std::string& error) {
    entry.reset();
    // Without a '#', find gives npos and substr keeps the whole line.
    std::string line = input.substr(0, input.find('#'));
    std::istringstream words(line);
    std::string slot, channel, direction;
    if (!(words >> slot))
        return true;  // blank or comment
    TrafficFileEntry e;
    if (!ReadSlot(slot, e.slot, error))
        return error = "slot " + error, false;
    words >> channel;
    if (!ReadChannel(channel, e.channel, error))
        return error = "channel " + error, false;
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
    long long n = 0;
    if (direction == "frame") {
        std::string number, rest;
        words >> number;
        if (!ReadWholeNumber(number, 0, 63, n, error)) {
            error = "frame number " + error + " (as the frame list numbers them)";
            return false;
        }
        if (words >> rest) {
            error = "nothing may follow the frame number";
            return false;
        }
        e.frameNumber = static_cast<int>(n);
        entry = std::move(e);
        return true;
    }
    // The digits are the values stored in the frame: 1 for transmitted, 0 for received.
    if (direction == "tx" || direction == "1")
        e.frame.direction = 1;
    else if (direction == "rx" || direction == "0")
        e.frame.direction = 0;
    else {
        error = "bad direction '" + direction + "' (tx, rx, frame or end)";
        return false;
    }
    std::string mode;
    words >> mode;
    if (!ReadWholeNumber(mode, 0, 0xFFFF, n, error)) {
        error = "mode " + error;
        return false;
    }
    e.frame.mode = static_cast<uint16_t>(n);
    std::string hex, word;
    // The words are joined before they are paired, so spaces may fall anywhere, even inside a
    // byte: "0 102" reads as 01 02. The size is checked after each word, two digits to a byte. A
    // line without hex digits passes and gives a frame of no bytes.
    while (words >> word) {
        hex += word;
        if (hex.size() > 2 * kMaxFrameData) {
            error = "a frame holds at most 512 bytes";
            return false;
        }
    }
    if (hex.size() % 2 != 0) {
        error = "odd number of hex digits";
        return false;
    }
    // The even length checked above makes i + 1 valid on every pass. "1F" becomes 1 * 16 + 15 =
    // 31.
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigitValue(hex[i]), lo = HexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            error = "bad hex '" + hex.substr(i, 2) + "'";
            return false;
        }
        e.frame.data.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    entry = std::move(e);
    return true;
}

// Appends to entries, so the option can be given for several files. When a line is refused, the
// entries of the lines before it stay in the list.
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
        // Counted before parsing, so blank and comment lines count too and the number matches what
        // an editor shows.
        ++number;
        std::optional<TrafficFileEntry> entry;
        if (!ParseTrafficLine(line, entry, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
        if (entry) {
            // Kept because ResolveFrameLines may refuse the entry long after the file was read and
            // still has to name the place.
            entry->where = path + ":" + std::to_string(number);
            entries.push_back(std::move(*entry));
        }
    }
    return true;
}

bool AddTrafficOption(const std::string& option, const std::string& value, TrafficOptions& options,
                      std::string& error) {
    if (option == "--traffic") {
        TrafficSpec spec;
        if (!ParseTrafficSpec(value, spec, error))
            return false;
        options.generators.push_back(spec);
        return true;
    }
    if (option == "--traffic-frames") {
        FrameTrafficSpec spec;
        if (!ParseFrameTrafficSpec(value, spec, error))
            return false;
        // ResolveFrameLines takes the first file that matches a slot and channel, so a second one
        // for the same pair would never be used by a "frame N" line.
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

// Stops at the first line it cannot resolve; entries before that one already have their frames.
// Each spec must have its document set, since it is dereferenced here. The frame numbers stay in
// the entries, so a second call would make the frames again.
bool ResolveFrameLines(TrafficOptions& options, std::string& error) {
    std::vector<std::mt19937> randoms;
    std::vector<FrameLayouts> layouts;
    for (const FrameTrafficSpec& spec : options.frameFiles) {
        // Both vectors run parallel to frameFiles: index i is the same file in all three. Each
        // file gets its own generator from its own seed.
        randoms.emplace_back(spec.seed);
        layouts.emplace_back(*spec.document);
    }
    for (TrafficFileEntry& e : options.entries) {
        // -1 marks the tx, rx and end lines, which are complete already.
        if (e.frameNumber < 0)
            continue;
        const std::string where = e.where.empty() ? "" : e.where + ": ";
        size_t i = 0;
        // Ends on the first file for the entry's slot and channel, or on the size of the list when
        // there is none.
        while (i < options.frameFiles.size() &&
               (options.frameFiles[i].slot != e.slot || options.frameFiles[i].channel != e.channel))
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
