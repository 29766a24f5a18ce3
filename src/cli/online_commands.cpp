#include "cli/online_commands.h"

#include <memory>
#include <optional>
#include <ostream>

#include "link/transaction.h"
#include "online/connect_sequence.h"
#include "port/serial_port.h"

namespace velk::cli {

namespace {

// "COM3" -> 3; 0 when the text is not a COM name.
int ComNumber(const std::string& device) {
    if (device.size() < 4 || device.compare(0, 3, "COM") != 0)
        return 0;
    int n = 0;
    for (size_t i = 3; i < device.size(); ++i) {
        if (device[i] < '0' || device[i] > '9' || n > 255)
            return 0;
        n = n * 10 + (device[i] - '0');
    }
    return n >= 1 && n <= 256 ? n : 0;
}

bool ParseNumber(const std::string& text, int low, int high, int& out) {
    if (text.empty() || text.size() > 4)
        return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    if (n < low || n > high)
        return false;
    out = n;
    return true;
}

int Version(LinkSession& link, const OnlineArgs& a, std::ostream& out, std::ostream& err) {
    if (a.slot < 0) {
        err << "velk-frame: version needs --slot N (0 to 55)\n";
        return 2;
    }
    const Outcome connected = ConnectOnline(link, a);
    if (!connected)
        return ExitStatus(connected);
    int major = QueryModuleVersion(link, nullptr, a.slot, 1);
    if (major == kVersionExchangeFailed) {
        DisconnectOnline(link, out, false);
        return ExitStatus(Outcome::Failed());
    }
    std::string text = ModuleVersionText(link.linkBuffer);
    out << "Slot " << a.slot << ": " << (text.empty() ? "(no version text)" : text) << "\n";
    if (major >= 0)
        out << "Major version: " << major << "\n";
    else
        out << "Major version: none readable\n";
    return ExitStatus(DisconnectOnline(link, out, false));
}

}  // namespace

bool IsOnlineCommand(std::string_view word) {
    return word == "connect" || word == "version";
}

bool ParseOnlineArgs(const std::vector<std::string>& args, OnlineArgs& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& w = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = w + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (w == "--port") {
            if (!value(o.device))
                return false;
        } else if (w == "--slot") {
            if (!value(v))
                return false;
            if (!ParseNumber(v, 0, 55, o.slot))
                return error = "--slot takes 0 to 55", false;
        } else if (w == "--cpu") {
            if (!value(v))
                return false;
            if (v == "a" || v == "A")
                o.cpuMode = kCpuA;
            else if (v == "b" || v == "B")
                o.cpuMode = kCpuB;
            else
                return error = "--cpu takes a or b", false;
        } else if (o.command.empty() && !w.empty() && w[0] != '-') {
            o.command = w;
        } else {
            o.rest.push_back(w);
        }
    }
    if (o.device.empty())
        return error = "--port DEVICE is needed", false;
    return true;
}

Outcome ConnectOnline(LinkSession& link, const OnlineArgs& a) {
    // velk-frame keeps no settings: COMn maps through the environment.
    static NoSettings noSettings;
    auto port = std::make_unique<CSerialPort>(&noSettings);
    std::optional<PortSettings> settings;
    if (int n = ComNumber(a.device))
        settings = PortSettings{static_cast<uint32_t>(n - 1), {}};
    else
        port->SetDevicePath(a.device);
    // A CPU asked for on the command line needs no confirming.
    return ConnectSequence(link, nullptr, std::move(port), settings, a.cpuMode, nullptr).outcome;
}

Outcome DisconnectOnline(LinkSession& link, std::ostream& out, bool announce) {
    const DisconnectOutcome result = DisconnectSequence(link, nullptr);
    if (!result.outcome) {
        // A skipped request follows a failure that was shown already.
        if (!result.requestSkipped)
            ShowDisconnectTerminated(link, nullptr);
        return result.outcome;
    }
    if (announce)
        out << "Disconnected: PC and PLC is disconnected.\n";
    return Outcome::Done();
}

int ExitStatus(const Outcome& outcome) {
    return outcome.Succeeded() ? 0 : 1;
}

int RunOnlineCommand(const std::vector<std::string>& args, platform::Shell& shell,
                     std::ostream& out, std::ostream& err) {
    OnlineArgs a;
    std::string error;
    if (!ParseOnlineArgs(args, a, error)) {
        err << "velk-frame: " << error << "\n";
        return 2;
    }
    if (!a.rest.empty()) {
        err << "velk-frame: unexpected '" << a.rest.front() << "'\n";
        return 2;
    }
    EnsureQtCoreApplication();
    platform::SteadyClock clock;
    LinkSession link(shell, clock);
    if (a.command == "connect") {
        const Outcome connected = ConnectOnline(link, a);
        if (!connected)
            return ExitStatus(connected);
        out << "Connected: PC and PLC is connected.\n";
        return ExitStatus(DisconnectOnline(link, out, true));
    }
    if (a.command == "version")
        return Version(link, a, out, err);
    err << "velk-frame: unknown online command '" << a.command << "'\n";
    return 2;
}

const char* OnlineCommandsUsage() {
    return "  --port DEVICE [--cpu a|b] connect\n"
           "                            connect to the PLC (type check, connect) and disconnect\n"
           "  --port DEVICE [--cpu a|b] version --slot N\n"
           "                            the version text of the module in slot N and its major\n"
           "                            version\n"
           "    DEVICE is a device path (/dev/ttyUSB0, a velk-plc-sim pty) or COMn\n"
           "    (VELK_COM<n> in the environment, else /dev/ttyS<n-1>)\n";
}

}  // namespace velk::cli
