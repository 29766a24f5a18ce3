/*
 * Turns the simulator's command-line words into a SimOptions and builds the help text, both from
 * the one set of CLI11 declarations in MakeApp. ParseSimOptions first splices config files into
 * the words, then lets CLI11 parse and check them; plain settings land in SimOptions directly, the
 * rest as text in Given. That text is converted afterwards, and traffic is checked against the
 * modules last, since either may come first on the line. A failing step returns false with its
 * text in error, and SimOptions may be partly filled by then.
 */
#include "sim/sim_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <sstream>

#include "options/command_words.h"
#include "platform/input_file.h"
#include "sim/key_values.h"
#include "sim/listen_address.h"
#include "sim/module_flash.h"

namespace velk::sim {

namespace {

// One row serves three readers: ParseFault looks up the name and its value key, FaultKindName goes
// from kind to name, and MakeUsage prints name, key and help in table order. A new kind needs a
// row here to be accepted, named and listed. The defaults in the help are text only; ParseFault
// leaves the value at 0 when none is given.
struct FaultName {
    FaultKind kind;
    const char* name;
    const char* valueKey;  // the key that sets the fault's value, or nullptr
    const char* help;
};
constexpr FaultName kFaultNames[] = {
    {FaultKind::NoReply, "no-reply", nullptr, "the request is lost, nothing comes back"},
    {FaultKind::Split, "split", "size", "reply in chunks of N bytes (default 1)"},
    {FaultKind::ZeroChunk, "zero-chunk", nullptr, "a chunk beginning with 0x00 before the reply"},
    {FaultKind::GarbageBefore, "garbage", "bytes", "N noise bytes before the reply (default 3)"},
    {FaultKind::BytesAfterEot, "after-eot", "bytes",
     "N bytes after the EOT in the same chunk (default 2)"},
    {FaultKind::WrongChecksum, "bad-checksum", nullptr, "reply checksum off by one"},
    {FaultKind::ChecksumWithAck, "checksum-with-ack", nullptr,
     "reply checksum taken over the ACK as well"},
    {FaultKind::WrongEcho, "wrong-echo", nullptr, "reply echoes another command letter"},
    {FaultKind::Nak, "nak", "code", "NAK with code N (default 0x01)"},
    {FaultKind::Slow, "slow", "delay", "reply after N milliseconds (default 4500)"},
    {FaultKind::Overlong, "overlong", "bytes",
     "reply with N data characters before its EOT (default 300)"},
    {FaultKind::BlockCount, "block-count", "extra",
     "block reads announce N more bytes than they carry (default 60)"},
    {FaultKind::BreakOff, "break-off", "after",
     "block transfers: no reply after N answered blocks (default 0)"},
    {FaultKind::OversizedImage, "oversized-image", nullptr,
     "frame-image reads announce 0xFFFF bytes and carry more than 24100"},
};

constexpr size_t kWidth = 79;
constexpr size_t kTextColumn = 23;

std::string Wrap(const std::string& words, size_t first, size_t indent) {
    return options::Wrap(words, first, indent, kWidth);
}

// "  term      description", the description at kTextColumn, on the next
// line when the term is too long.
std::string Entry(const std::string& term, const std::string& description) {
    std::string line = "  " + term;
    // A term of 20 characters still fits: two spaces, the term and one space of padding make 23.
    // From 21 on, the description would touch the term, so it moves to its own line.
    if (line.size() + 1 > kTextColumn)
        line.append(1, '\n').append(kTextColumn, ' ');
    else
        line += std::string(kTextColumn - line.size(), ' ');
    // The column is passed twice because the first line of the description starts there too,
    // behind the term and its padding.
    return line + Wrap(description, kTextColumn, kTextColumn) + "\n";
}

// Three words give "takes a, b or c", two give "takes a or b". The test for the first word comes
// before the one for the last, so a single word gets no "or".
std::string OneOfRule(const std::vector<std::string>& words) {
    std::string rule = "takes ";
    for (size_t i = 0; i < words.size(); ++i)
        rule += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return rule;
}

// CLI11 takes an empty string from a validator as acceptance and any other text as the error, so a
// check simply returns its message. The description is left empty because CLI11 would add it to
// the option's type name, which MakeUsage prints.
CLI::Validator Check(std::function<std::string(const std::string&)> check) {
    return CLI::Validator([check = std::move(check)](std::string& v) { return check(v); }, "");
}

// Both limits are accepted values. They are captured by copy, since the validator lives on in the
// app after this call returns.
CLI::Validator Whole(long long min, long long max) {
    return Check([min, max](const std::string& v) {
        long long n = 0;
        std::string error;
        return ReadWholeNumber(v, min, max, n, error) ? std::string() : error;
    });
}

// The first list is what is accepted, the second what the error names, so another spelling can
// pass without being advertised: --cpu takes "stand-alone", while "dual" gets "takes standalone or
// redundant, not dual".
CLI::Validator Words(std::vector<std::string> words, std::vector<std::string> shown) {
    return Check([words = std::move(words), shown = std::move(shown)](const std::string& v) {
        if (std::find(words.begin(), words.end(), v) != words.end())
            return std::string();
        return OneOfRule(shown) + ", not " + (v.empty() ? std::string("nothing") : v);
    });
}

// A line yields at most two words: "slot 3=V3.1 # left" becomes "--slot" and "3=V3.1", and "fast"
// becomes "--fast" alone. Blank lines and pure comments yield none. Option names are not checked
// here; an unknown one is refused by CLI11 later, like one typed on the command line.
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
        // Words read from a file are not expanded again, so a nested file could not take effect;
        // it is refused instead of being passed over.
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

// --config FILE stands for the file's options, in its place.
bool ExpandConfig(std::vector<std::string>& args, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string path;
        size_t taken = 0;
        // A "--config" that is the last word has no file to read. It is left as it is, and CLI11
        // reports the missing value.
        if (args[i] == "--config" && i + 1 < args.size()) {
            path = args[i + 1];
            taken = 2;
        } else if (args[i].rfind("--config=", 0) == 0) {
            path = args[i].substr(9);
            taken = 1;
        } else {
            continue;
        }
        std::vector<std::string> words;
        if (!ReadConfig(path, words, error))
            return false;
        // The --config words themselves stay and end up in Given::configs. The file's words go
        // right behind them, so position decides for options that keep the last value: one given
        // after the file overrides it, one given before is overridden.
        args.insert(args.begin() + static_cast<long>(i + taken), words.begin(), words.end());
        // Steps over the inserted words. With --config at index 1, its file at 2 and three words
        // inserted at 3 to 5, i becomes 1 + 2 + 3 - 1 = 5, and the loop's increment continues at
        // 6, the first word after the file's.
        i += taken + words.size() - 1;
    }
    return true;
}

// Traffic for a slot without a module could never be collected; a module
// before V3 sends at most 511 data bytes a frame.
bool CheckTrafficSlots(const SimOptions& o, std::string& error) {
    // Shared by the three kinds of traffic. It relies on the modules being filled in already,
    // default module included, and a length of 0 passes the size test, leaving only the slot to be
    // checked.
    auto check = [&](int slot, size_t longest, const std::string& what) {
        auto it = o.plc.modules.find(slot);
        if (it == o.plc.modules.end()) {
            error = "traffic for slot " + std::to_string(slot) + ", which holds no module";
            return false;
        }
        const size_t most = MaxMonitoredFrame(MajorVersion(it->second));
        if (longest > most) {
            error = what + ": slot " + std::to_string(slot) + " holds a " + it->second +
                    " module, which sends frames of at most " + std::to_string(most) + " bytes";
            return false;
        }
        return true;
    };
    for (const TrafficSpec& spec : o.traffic.generators)
        if (!check(spec.slot, static_cast<size_t>(spec.maxSize),
                   "--traffic size " + std::to_string(spec.maxSize)))
            return false;
    for (const FrameTrafficSpec& spec : o.traffic.frameFiles)
        if (!check(spec.slot, spec.longest,
                   spec.path + " has a frame of " + std::to_string(spec.longest) + " bytes"))
            return false;
    // A traffic file's frames go out as written, longer ones too: what a
    // faulty module could send, for testing the monitor's side.
    for (const TrafficFileEntry& e : o.traffic.entries)
        if (!check(e.slot, 0, e.where))
            return false;
    return true;
}

// CLI11's words, as velk-frame says them.
std::string UsageError(const CLI::ParseError& e) {
    return options::PlainUsageText(e.what());
}

// What the command line fills: the values of repeatable options in order.
struct Given {
    // A string or list that stays empty means the option was not given; ParseSimOptions then
    // leaves the default in SimOptions alone.
    std::vector<std::string> slots, faults, traffic, trafficFrames, trafficFiles, configs;
    std::string baud, chunkGap, plcType, cpu, checksum, modeSwitch, faultRate, faultSeed;
};

const char* const kIntro =
    "Serves a simulated PLC with Velk I/F modules on a new pseudo-terminal, an existing "
    "serial port (--port) or TCP (--listen), and prints what it serves on the first line of "
    "stdout: the terminal's device path, the port's name, or HOST:PORT.";

const char* const kFaultKeys =
    "keys for every kind: count=N|always (default 1), on=KIND-OF-REQUEST (any plc-type connect "
    "disconnect cpu version start stop loopback block-write block-read monitor other; default "
    "any)";

// The line breaks are set by hand, because MakeUsage appends this text without wrapping it. Keep
// new lines within kWidth.
const char* const kNotes =
    "Monitor requests (kind \"monitor\") answer NAK 0x68 while nothing is waiting.\n"
    "\n"
    "NAK codes of the PLC itself: 0x01 request checksum wrong, 0x02 unknown or\n"
    "malformed request, 0x03 not valid for this PLC, 0xDC empty slot.\n";

// The declarations: --help is made from them.
std::unique_ptr<CLI::App> MakeApp(SimOptions& o, Given& g) {
    // The options hold references into o and g and write through them during the parse, so both
    // must outlive the returned app.
    auto app = std::make_unique<CLI::App>(kIntro, "velk-plc-sim");
    // Without this, CLI11 on Windows would take a word that begins with '/' for an option.
    app->allow_windows_style_options(false);
    // Called without a name, this removes CLI11's built-in help flag, which ends the parse with an
    // exception. The --help declared below is a plain flag that only sets o.help.
    app->set_help_flag();
    auto one = [&](const std::string& name, std::string& into, const std::string& type,
                   const std::string& help) {
        // Given again (a --config file, then the command line): the last one holds.
        return app->add_option(name, into, help)
            ->type_name(type)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    };
    // Left to itself, a CLI11 option bound to a vector takes several of the words that follow it.
    // Here each occurrence takes exactly one value, and the policy gathers the values of all
    // occurrences in order.
    auto many = [&](const std::string& name, std::vector<std::string>& into,
                    const std::string& type, const std::string& help) {
        return app->add_option(name, into, help)
            ->type_name(type)
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    };
    CLI::Option* link =
        app->add_option("--link", o.linkPath,
                        "also make PATH a symlink to the terminal (removed on exit)")
            ->type_name("PATH")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CLI::Option* port =
        app->add_option("--port", o.device,
                        "serve this existing serial port instead of a new terminal: a tty "
                        "(/dev/ttyS0, one end of a null-modem pair) or, on Windows, COMn")
            ->type_name("DEVICE")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CLI::Option* listen =
        app->add_option("--listen", o.listen,
                        "serve TCP clients on HOST:PORT instead, one at a time (the next waits "
                        "its turn); port 0 picks a free one, printed on the first line")
            ->type_name("HOST:PORT")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
            ->check(Check([](const std::string& v) {
                ListenAddress a;
                std::string error;
                return ParseListenAddress(v, a, error) ? std::string() : error;
            }));
    // CLI11 applies an exclusion in both directions, so these three calls cover every pair. It
    // also holds when one of the two options comes from a config file.
    port->excludes(listen);
    link->excludes(port);
    link->excludes(listen);
    app->add_flag("--fast", o.fast,
                  "no line pacing (default: every character takes the time of a real 8N1 line "
                  "at --baud)");
    one("--baud", g.baud, "N",
        "pacing rate, 10 bits per character (default 38400); with --port "
        "also the line's speed")
        ->check(Whole(300, 4000000));
    one("--plc-type", g.plcType, "N",
        "PLC type answered to 'j' (default 0x1234, 0x for hex; from 0xA001 the editor refuses "
        "the PLC)")
        ->check(Check([](const std::string& v) {
            long long n = 0;
            std::string error;
            return ReadCode(v, 0xFFFF, n, error) ? std::string() : error;
        }));
    one("--cpu", g.cpu, "MODE",
        "standalone (default) or redundant; a stand-alone PLC answers CPU selection with NAK "
        "0x03")
        ->check(Words({"standalone", "stand-alone", "redundant"}, {"standalone", "redundant"}));
    many("--slot", g.slots, "N[=VERSION]",
         "a module in slot N (0..55) with version text VERSION (default V3.1); repeatable. "
         "Without any --slot: slot 0")
        ->check(Check([](const std::string& v) {
            // For "3=V3.1" eq is 1: the slot is "3" and the version has 6 - 1 - 1 = 4 characters.
            // Without '=' eq is npos and substr returns the whole value as the slot number.
            const size_t eq = v.find('=');
            long long n = 0;
            std::string error;
            if (!ReadWholeNumber(v.substr(0, eq), 0, kSlotCount - 1, n, error))
                return error;
            if (eq != std::string::npos && (eq + 1 == v.size() || v.size() - eq - 1 > 100))
                return std::string("takes a version text of 1 to 100 characters after '='");
            return std::string();
        }));
    one("--checksum", g.checksum, "FORM", "after-ack (default) or with-ack (sum includes the ACK)")
        ->check(Words({"after-ack", "with-ack"}, {"after-ack", "with-ack"}));
    one("--mode-switch", g.modeSwitch, "N",
        "every module's mode switch: 9 on-line (default), 0..7 off-line with the modes the "
        "position fixes (mode writes refused with NAK 0x4B), 8 and 10..15 neither")
        ->check(Whole(0, 15));
    many("--fault", g.faults, "FAULT", "inject a fault, repeatable (see below)")
        ->check(Check([](const std::string& v) {
            // The parsed fault is thrown away; this run only lets CLI11 report a bad one.
            // ParseSimOptions parses the same text again to keep the result.
            Fault f;
            std::string error;
            return ParseFault(v, f, error) ? std::string() : error;
        }));
    one("--fault-rate", g.faultRate, "P",
        "spoil each exchange with probability P (0 to 1) by one fault of a random kind "
        "(no-reply, split, zero-chunk, garbage, after-eot, bad-checksum, checksum-with-ack, "
        "wrong-echo, nak, slow, overlong; default values); the count by kind goes to stderr at "
        "exit")
        ->check(Check([](const std::string& v) {
            double n = 0;
            std::string error;
            return ReadNumber(v, 0, 1, false, n, error) ? std::string() : error;
        }));
    // The upper limit is the largest value of a uint32_t, the type of SimOptions::faultSeed, so
    // the later cast loses nothing.
    one("--fault-seed", g.faultSeed, "N", "the random sequence of --fault-rate (default 1)")
        ->check(Whole(0, 0xFFFFFFFFLL));
    one("--chunk-gap", g.chunkGap, "MS", "pause between the chunks of a split reply (default 2)")
        ->check(Whole(0, 10000));
    // The three traffic options carry no check here. AddTrafficOption takes their values apart
    // after the parse and reports what is wrong with them.
    many("--traffic", g.traffic, "SLOT:CHANNEL:rate=N/s,size=A..B[,mode=M][,end-after=K][,seed=S]",
         "monitored traffic on a module channel (232 or 422): random frames of A..B bytes (at "
         "most 512, and 511 for a module before V3), N a second, alternating "
         "transmitted/received, in operating mode M (default 3), from the first monitor "
         "request on; with end-after the end mark follows every K frames");
    many("--traffic-frames", g.trafficFrames,
         "SLOT:CHANNEL:FILE.frm[,rate=N/s][,seed=S][,order=turn|random][,mode=M]",
         "monitored traffic made of the frame file's frames: headers, constants and tails as "
         "defined, arrays of random bytes (two hex characters a byte when Convert), the BCC a "
         "value of its data type's width; Send frames transmitted, Receive frames received; in "
         "turn (default) or at random; N a second (default 10, 0: none, the file only names the "
         "frames of \"frame N\" lines); in operating mode M (default 3); the file's channel "
         "must be CHANNEL; no frame may be longer than 512 bytes (511 for a module before V3). "
         "A file whose name ends in something like a key (x,rate=5.frm) is named by the last "
         "key, file=PATH, which takes the rest: SLOT:CHANNEL:rate=5/s,file=x,rate=5.frm");
    many("--traffic-file", g.trafficFiles, "FILE",
         "monitored frames, one a line: \"SLOT CHANNEL tx|rx MODE HEX...\", \"SLOT CHANNEL "
         "frame N\" for frame N (as the frame list numbers it) of that channel's "
         "--traffic-frames file, or \"SLOT CHANNEL end\" for the end mark; numbers decimal; "
         "the bytes go out as written, also frames longer than the module's version can "
         "report");
    many("--config", g.configs, "FILE",
         "read options from FILE: one per line, without the leading dashes (\"slot 3=V3.1\"), "
         "'#' starts a comment");
    app->add_flag("--verbose", o.verbose,
                  "log every request and reply (hex and printable) to stderr");
    app->add_flag("--help,-h", o.help, "this text");
    app->add_flag("--version", o.version, "the program's version");
    return app;
}

std::string MakeUsage() {
    // Nothing is parsed here: o and g only give the declarations something to bind to, and must
    // live as long as app.
    SimOptions o;
    Given g;
    const auto app = MakeApp(o, g);
    std::string text = "usage: velk-plc-sim [options]\n\n" + Wrap(kIntro, 0, 0) + "\n\n";
    for (const CLI::Option* opt : app->get_options()) {
        std::string term = opt->get_name();
        // A flag expects no items, so it is listed by name alone, while an option that takes a
        // value shows its type, as in "--baud N".
        if (opt->get_items_expected_max() > 0)
            term += " " + opt->get_type_name();
        text += Entry(term, opt->get_description());
    }
    text += "\nFAULT: KIND[:key=value,...]\n  " + Wrap(kFaultKeys, 2, 2) + "\n";
    for (const FaultName& f : kFaultNames) {
        std::string term = f.name;
        // The brackets mark the value as optional, giving "split[:size=N]" or "nak[:code=N]".
        if (f.valueKey)
            term += std::string("[:") + f.valueKey + "=N]";
        text += Entry(term, f.help);
    }
    return text + "\n" + kNotes;
}

// Meant for text that a check in MakeApp has accepted, which is why the error is dropped. The
// limit here is the widest needed, that of --fault-seed; narrower ranges were enforced by the
// checks, so the callers' casts keep the value.
long long Number(const std::string& v) {
    long long n = 0;
    std::string ignored;
    ReadCode(v, 0xFFFFFFFFLL, n, ignored);
    return n;
}

}  // namespace

// The result points to a string literal and stays valid. A kind without a row in the table gives
// "?".
const char* FaultKindName(FaultKind kind) {
    for (const auto& f : kFaultNames)
        if (f.kind == kind)
            return f.name;
    return "?";
}

// For "nak:code=0x4B,on=version,count=always" the name is the text before the colon, the value
// becomes 75, the request kind is the one named version, and the count is -1. Keys may come in any
// order.
bool ParseFault(const std::string& text, Fault& fault, std::string& error) {
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const FaultName* found = nullptr;
    for (const auto& f : kFaultNames)
        if (name == f.name)
            found = &f;
    if (!found) {
        error = "unknown fault '" + name + "'";
        return false;
    }
    // Sets the defaults before any key is read: every request kind, one time, no value. From here
    // on the caller's fault is overwritten, even if a later key fails.
    fault = Fault{found->kind, RequestKind::Any, 1, 0};
    if (colon == std::string::npos)
        return true;
    // Only the value key of the kind found is added, so "size" belongs to the keys of split but
    // not to those of nak.
    std::vector<std::string> keys = {"count", "on"};
    if (found->valueKey)
        keys.push_back(found->valueKey);
    std::vector<KeyValue> values;
    if (!ReadKeyValues(text.substr(colon + 1), keys, {}, "fault '" + name + "'", values, error))
        return false;
    for (const KeyValue& kv : values) {
        long long n = 0;
        if (kv.key == "count") {
            if (kv.value == "always") {
                // -1 means no limit. It cannot be typed as a number, as the range below starts at
                // 0.
                fault.count = -1;
            } else if (ReadWholeNumber(kv.value, 0, 1000000000, n, error)) {
                fault.count = static_cast<int>(n);
            } else {
                error = "count " + error + " (or always)";
                return false;
            }
        } else if (kv.key == "on") {
            auto kind = RequestKindFromName(kv.value);
            if (!kind) {
                error = "unknown request kind '" + kv.value + "'";
                return false;
            }
            fault.on = *kind;
        } else {
            // A value of 0 means that none was given, so a typed value must be at least 1. For
            // break-off 0 is a real setting, breaking off before the first answered block, and the
            // same as its default.
            const long long least = fault.kind == FaultKind::BreakOff ? 0 : 1;
            const bool ok = fault.kind == FaultKind::Nak
                                ? ReadCode(kv.value, 0xFF, n, error) && n >= least
                                : ReadWholeNumber(kv.value, least, 100000, n, error);
            if (!ok) {
                // A code of 0 is well formed, so ReadCode succeeds without an error text and only
                // the lower limit refuses it. The message for that case has to be made here.
                if (fault.kind == FaultKind::Nak && error.empty())
                    error =
                        "takes a code from 1 to 255 (0x01 to 0xFF); " + kv.value + " is too small";
                error = kv.key + " " + error;
                return false;
            }
            fault.value = static_cast<int>(n);
        }
    }
    return true;
}

bool ParseSimOptions(const std::vector<std::string>& input, SimOptions& o, std::string& error) {
    std::vector<std::string> args = input;
    // Comes before the parse because CLI11 is not told to read the files; to it, their options
    // look like typed ones.
    if (!ExpandConfig(args, error))
        return false;
    Given g;
    const auto app = MakeApp(o, g);
    // CLI11's parse for a vector takes the words from the back, so they are handed over in reverse
    // order.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app->parse(reversed);
    } catch (const CLI::ParseError& e) {
        error = UsageError(e);
        return false;
    }
    // Returns before anything in Given is converted, so help and version work even when a traffic
    // value is wrong. Errors found by CLI11 itself still come first.
    if (o.help || o.version)
        return true;
    if (!g.baud.empty())
        o.baud = static_cast<int>(Number(g.baud));
    if (!g.chunkGap.empty())
        o.chunkGapMs = static_cast<int>(Number(g.chunkGap));
    if (!g.plcType.empty())
        o.plc.plcType = static_cast<uint16_t>(Number(g.plcType));
    // Both spellings of standalone compare unequal and give false.
    if (!g.cpu.empty())
        o.plc.redundant = g.cpu == "redundant";
    if (!g.checksum.empty())
        o.plc.checksumForm =
            g.checksum == "with-ack" ? ChecksumForm::IncludingAck : ChecksumForm::AfterAck;
    if (!g.modeSwitch.empty())
        o.plc.modeSwitch = static_cast<int>(Number(g.modeSwitch));
    if (!g.faultRate.empty())
        o.faultRate = std::strtod(g.faultRate.c_str(), nullptr);
    if (!g.faultSeed.empty())
        o.faultSeed = static_cast<uint32_t>(Number(g.faultSeed));
    // Slots are assigned by number, so the last --slot for a number wins: "3=V2.0" in a config
    // file and "3" after it leave V3.1 in slot 3.
    for (const std::string& v : g.slots) {
        const size_t eq = v.find('=');
        o.plc.modules[static_cast<int>(Number(v.substr(0, eq)))] =
            eq == std::string::npos ? "V3.1" : v.substr(eq + 1);
    }
    // Must come before the traffic check, so that traffic for slot 0 is accepted when no --slot is
    // given.
    if (g.slots.empty())
        o.plc.modules[0] = "V3.1";
    for (const std::string& v : g.faults) {
        Fault f;
        // The result is not looked at because the check on --fault has already accepted this text.
        ParseFault(v, f, error);
        o.faults.push_back(f);
    }
    // Traffic is added kind by kind, whatever the order on the command line: generators, then
    // frame files, then files of single frames.
    for (const std::string& v : g.traffic)
        if (!AddTrafficOption("--traffic", v, o.traffic, error))
            return false;
    for (const std::string& v : g.trafficFrames)
        if (!AddTrafficOption("--traffic-frames", v, o.traffic, error))
            return false;
    for (const std::string& v : g.trafficFiles)
        if (!AddTrafficOption("--traffic-file", v, o.traffic, error))
            return false;
    // "frame N" lines are resolved only now, when every frame file has been added, so such a line
    // may be given before the file it refers to. A slot error ends the parse before that step.
    return CheckTrafficSlots(o, error) && ResolveFrameLines(o.traffic, error);
}

std::string SimUsage() {
    return MakeUsage();
}

}  // namespace velk::sim
