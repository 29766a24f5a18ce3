#include "sim/sim_options.h"

#include <cstdlib>
#include <sstream>

#include "platform/input_file.h"

namespace velk::sim {

namespace {

struct FaultName {
    FaultKind kind;
    const char* name;
    const char* valueKey;  // the key that sets the fault's value, or nullptr
};
constexpr FaultName kFaultNames[] = {
    {FaultKind::NoReply, "no-reply", nullptr},
    {FaultKind::Split, "split", "size"},
    {FaultKind::ZeroChunk, "zero-chunk", nullptr},
    {FaultKind::GarbageBefore, "garbage", "bytes"},
    {FaultKind::BytesAfterEot, "after-eot", "bytes"},
    {FaultKind::WrongChecksum, "bad-checksum", nullptr},
    {FaultKind::ChecksumWithAck, "checksum-with-ack", nullptr},
    {FaultKind::WrongEcho, "wrong-echo", nullptr},
    {FaultKind::Nak, "nak", "code"},
    {FaultKind::Slow, "slow", "delay"},
    {FaultKind::Overlong, "overlong", "bytes"},
    {FaultKind::BlockCount, "block-count", "extra"},
    {FaultKind::BreakOff, "break-off", "after"},
    {FaultKind::OversizedImage, "oversized-image", nullptr},
};

}  // namespace

const char* FaultKindName(FaultKind kind) {
    for (const auto& f : kFaultNames)
        if (f.kind == kind)
            return f.name;
    return "?";
}

namespace {

bool ParseInt(const std::string& text, long& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 0);  // 0x.. accepted
    return end && *end == '\0';
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    return parts;
}

bool ReadConfig(const std::string& path, std::vector<std::string>& words, std::string& error) {
    // Bounded, and never waiting on a FIFO or a device.
    InputLines file = ReadInputLines(path);
    if (!file) {
        error = "cannot read config file " + file.error;
        return false;
    }
    for (std::string& line : file.lines) {
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream ws(line);
        std::string name, value;
        if (!(ws >> name))
            continue;
        if (name == "config") {
            error = "a config file cannot name another config file";
            return false;
        }
        words.push_back("--" + name);
        if (ws >> value)
            words.push_back(value);
    }
    return true;
}

// Traffic for a slot without a module could never be collected.
bool CheckTrafficSlots(const SimOptions& o, std::string& error) {
    auto check = [&](int slot) {
        if (o.plc.modules.count(slot))
            return true;
        error = "traffic for slot " + std::to_string(slot) + ", which holds no module";
        return false;
    };
    for (const TrafficSpec& spec : o.traffic.generators)
        if (!check(spec.slot))
            return false;
    for (const FrameTrafficSpec& spec : o.traffic.frameFiles)
        if (!check(spec.slot))
            return false;
    for (const TrafficFileEntry& e : o.traffic.entries)
        if (!check(e.slot))
            return false;
    return true;
}

}  // namespace

bool ParseFault(const std::string& text, Fault& fault, std::string& error) {
    auto colon = text.find(':');
    std::string name = text.substr(0, colon);
    const FaultName* found = nullptr;
    for (const auto& f : kFaultNames)
        if (name == f.name)
            found = &f;
    if (!found) {
        error = "unknown fault '" + name + "'";
        return false;
    }
    fault = Fault{found->kind, RequestKind::Any, 1, 0};
    if (colon == std::string::npos)
        return true;
    for (const std::string& kv : Split(text.substr(colon + 1), ',')) {
        auto eq = kv.find('=');
        if (eq == std::string::npos) {
            error = "fault option '" + kv + "' needs key=value";
            return false;
        }
        std::string key = kv.substr(0, eq), value = kv.substr(eq + 1);
        long n = 0;
        if (key == "count") {
            if (value == "always") {
                fault.count = -1;
            } else if (ParseInt(value, n) && n >= 0) {
                fault.count = static_cast<int>(n);
            } else {
                error = "bad count '" + value + "'";
                return false;
            }
        } else if (key == "on") {
            auto kind = RequestKindFromName(value);
            if (!kind) {
                error = "unknown request kind '" + value + "'";
                return false;
            }
            fault.on = *kind;
        } else if (found->valueKey && key == found->valueKey) {
            const long least = fault.kind == FaultKind::BreakOff ? 0 : 1;
            if (!ParseInt(value, n) || n < least || n > 100000) {
                error = "bad " + key + " '" + value + "'";
                return false;
            }
            fault.value = static_cast<int>(n);
        } else {
            // Streamed, so the text stays whole in the program: built with +,
            // the compiler stores it in pieces and lintian reads "optio".
            std::ostringstream message;
            message << "fault '" << name << "' takes no option '" << key << "'";
            error = message.str();
            return false;
        }
    }
    if (fault.kind == FaultKind::Nak && fault.value > 0xFF) {
        error = "a NAK code is one byte";
        return false;
    }
    return true;
}

bool ParseSimOptions(const std::vector<std::string>& input, SimOptions& o, std::string& error) {
    std::vector<std::string> args = input;
    bool anySlot = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto next = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        long n = 0;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--fast") {
            o.fast = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--link") {
            if (!next(o.linkPath))
                return false;
        } else if (a == "--baud") {
            if (!next(v))
                return false;
            if (!ParseInt(v, n) || n < 300 || n > 4000000)
                return error = "bad baud rate " + v, false;
            o.baud = static_cast<int>(n);
        } else if (a == "--chunk-gap") {
            if (!next(v))
                return false;
            if (!ParseInt(v, n) || n < 0 || n > 10000)
                return error = "bad chunk gap " + v, false;
            o.chunkGapMs = static_cast<int>(n);
        } else if (a == "--plc-type") {
            if (!next(v))
                return false;
            if (!ParseInt(v, n) || n < 0 || n > 0xFFFF)
                return error = "bad PLC type " + v, false;
            o.plc.plcType = static_cast<uint16_t>(n);
        } else if (a == "--cpu") {
            if (!next(v))
                return false;
            if (v == "redundant")
                o.plc.redundant = true;
            else if (v == "standalone" || v == "stand-alone")
                o.plc.redundant = false;
            else
                return error = "--cpu takes standalone or redundant", false;
        } else if (a == "--checksum") {
            if (!next(v))
                return false;
            if (v == "after-ack")
                o.plc.checksumForm = ChecksumForm::AfterAck;
            else if (v == "with-ack")
                o.plc.checksumForm = ChecksumForm::IncludingAck;
            else
                return error = "--checksum takes after-ack or with-ack", false;
        } else if (a == "--slot") {
            if (!next(v))
                return false;
            auto eq = v.find('=');
            std::string version = eq == std::string::npos ? "V3.1" : v.substr(eq + 1);
            if (!ParseInt(v.substr(0, eq), n) || n < 0 || n >= kSlotCount)
                return error = "bad slot '" + v + "' (0 to 55)", false;
            if (version.empty() || version.size() > 100)
                return error = "bad version text", false;
            o.plc.modules[static_cast<int>(n)] = version;
            anySlot = true;
        } else if (a == "--mode-switch") {
            if (!next(v))
                return false;
            if (!ParseInt(v, n) || n < 0 || n > 15)
                return error = "bad mode switch " + v + " (0 to 15)", false;
            o.plc.modeSwitch = static_cast<int>(n);
        } else if (a == "--fault") {
            if (!next(v))
                return false;
            Fault f;
            if (!ParseFault(v, f, error))
                return false;
            o.faults.push_back(f);
        } else if (a == "--fault-rate") {
            if (!next(v))
                return false;
            char* end = nullptr;
            const double rate = std::strtod(v.c_str(), &end);
            if (v.empty() || !end || *end != '\0' || !(rate >= 0 && rate <= 1))
                return error = "bad fault rate " + v + " (0 to 1)", false;
            o.faultRate = rate;
        } else if (a == "--fault-seed") {
            if (!next(v))
                return false;
            if (!ParseInt(v, n) || n < 0 || static_cast<unsigned long long>(n) > 0xFFFFFFFFull)
                return error = "bad fault seed " + v, false;
            o.faultSeed = static_cast<uint32_t>(n);
        } else if (a == "--traffic" || a == "--traffic-frames" || a == "--traffic-file") {
            if (!next(v) || !AddTrafficOption(a, v, o.traffic, error))
                return false;
        } else if (a == "--config") {
            if (!next(v))
                return false;
            std::vector<std::string> words;
            if (!ReadConfig(v, words, error))
                return false;
            args.insert(args.begin() + static_cast<long>(i) + 1, words.begin(), words.end());
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (!anySlot)
        o.plc.modules[0] = "V3.1";
    return CheckTrafficSlots(o, error) && ResolveFrameLines(o.traffic, error);
}

const char* SimUsage() {
    return R"(usage: velk-plc-sim [options]

Serves a simulated PLC with Velk I/F modules on a new pseudo-terminal and
prints the terminal's device path on the first line of stdout.

  --link PATH          also make PATH a symlink to the terminal (removed on exit)
  --fast               no line pacing (default: every character takes the time
                       of a real 8N1 line at --baud)
  --baud N             pacing rate, 10 bits per character (default 38400)
  --plc-type N         PLC type answered to 'j' (default 0x1234; from 0xA001
                       the editor refuses the PLC)
  --cpu MODE           standalone (default) or redundant; a stand-alone PLC
                       answers CPU selection with NAK 0x03
  --slot N[=VERSION]   a module in slot N (0..55) with version text VERSION
                       (default V3.1); repeatable. Without any --slot: slot 0
  --checksum FORM      after-ack (default) or with-ack (sum includes the ACK)
  --mode-switch N      every module's mode switch: 9 on-line (default), 0..7
                       off-line with the modes the position fixes (mode
                       writes refused with NAK 0x4B), 8 and 10..15 neither
  --fault FAULT        inject a fault, repeatable (see below)
  --fault-rate P       spoil each exchange with probability P (0 to 1) by one
                       fault of a random kind (no-reply, split, zero-chunk,
                       garbage, after-eot, bad-checksum, checksum-with-ack,
                       wrong-echo, nak, slow, overlong; default values); the
                       count by kind goes to stderr at exit
  --fault-seed N       the random sequence of --fault-rate (default 1)
  --chunk-gap MS       pause between the chunks of a split reply (default 2)
  --traffic SLOT:CHANNEL:rate=N/s,size=A..B[,mode=M][,end-after=K][,seed=S]
                       monitored traffic on a module channel (232 or 422):
                       random frames of A..B bytes (at most 512), N a second,
                       alternating transmitted/received, in operating mode M
                       (default 3), from the first monitor request on; with
                       end-after the end mark follows every K frames
  --traffic-frames SLOT:CHANNEL:FILE.frm[,rate=N/s][,seed=S][,order=turn|random][,mode=M]
                       monitored traffic made of the frame file's frames:
                       headers, constants and tails as defined, arrays of
                       random bytes (two hex characters a byte when Convert),
                       the BCC a value of its data type's width; Send frames
                       transmitted, Receive frames received; in turn (default)
                       or at random; N a second (default 10, 0: none, the file
                       only names the frames of "frame N" lines); the file's
                       channel must be CHANNEL
  --traffic-file FILE  monitored frames, one a line: "SLOT CHANNEL tx|rx MODE
                       HEX...", "SLOT CHANNEL frame N" for frame N (as the
                       frame list numbers it) of that channel's
                       --traffic-frames file, or "SLOT CHANNEL end" for the
                       end mark
  --config FILE        read options from FILE: one per line, without the
                       leading dashes ("slot 3=V3.1"), '#' starts a comment
  --verbose            log every request and reply (hex and printable) to stderr
  --help               this text
  --version            the program's version

FAULT: KIND[:key=value,...]
  keys for every kind: count=N|always (default 1), on=KIND-OF-REQUEST
  (any plc-type connect disconnect cpu version start stop loopback
   block-write block-read monitor other; default any)
  no-reply             the request is lost, nothing comes back
  split[:size=N]       reply in chunks of N bytes (default 1)
  zero-chunk           a chunk beginning with 0x00 before the reply
  garbage[:bytes=N]    N noise bytes before the reply (default 3)
  after-eot[:bytes=N]  N bytes after the EOT in the same chunk (default 2)
  bad-checksum         reply checksum off by one
  checksum-with-ack    reply checksum taken over the ACK as well
  wrong-echo           reply echoes another command letter
  nak[:code=N]         NAK with code N (default 0x01)
  slow[:delay=MS]      reply after MS milliseconds (default 4500)
  overlong[:bytes=N]   reply with N data characters before its EOT (default 300)
  block-count[:extra=N] block reads announce N more bytes than they carry
                       (default 60)
  break-off[:after=N]  block transfers: no reply after N answered blocks (default 0)
  oversized-image      frame-image reads announce 0xFFFF bytes and carry more than 24100

Monitor requests (kind "monitor") answer NAK 0x68 while nothing is waiting.

NAK codes of the PLC itself: 0x01 request checksum wrong, 0x02 unknown or
malformed request, 0x03 not valid for this PLC, 0xDC empty slot.
)";
}

}  // namespace velk::sim
