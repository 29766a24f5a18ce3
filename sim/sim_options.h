#pragma once

#include <string>
#include <vector>

#include "sim/monitor_traffic.h"
#include "sim/plc_simulator.h"

namespace velk::sim {

struct SimOptions {
    PlcConfig plc;
    std::vector<Fault> faults;
    double faultRate = 0;    // --fault-rate: share of exchanges spoiled at random
    uint32_t faultSeed = 1;  // --fault-seed
    TrafficOptions traffic;  // --traffic, --traffic-frames, --traffic-file
    std::string linkPath;    // --link: a symlink to the pty
    std::string device;      // --port: an existing serial device instead of a new pty
    std::string listen;      // --listen HOST:PORT: TCP instead of a pty
    bool fast = false;       // no line pacing
    int baud = 38400;        // pacing rate, 10 bits per character
    int chunkGapMs = 2;      // pause between the chunks of a split reply
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// "KIND[:key=value,...]", e.g. "no-reply:count=1", "split:size=1",
// "nak:code=0x4B,on=version,count=always". Keys: count (N or always), on
// (a request kind name), and per kind size | bytes | code | delay | extra | after.
bool ParseFault(const std::string& text, Fault& fault, std::string& error);

// Command-line words (without the program name). Applies a --config file in
// place. Without any --slot the PLC holds one module, V3.1 in slot 0. error
// is a usage error's text, without the program's name.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);

// The command-line name of a fault kind ("no-reply").
const char* FaultKindName(FaultKind kind);

// --help: made from the options' declarations.
std::string SimUsage();

}  // namespace velk::sim
