#include "cli/online_commands.h"

#include <memory>
#include <ostream>

#include "link/transaction.h"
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

int Version(AppState& app, const OnlineArgs& a, std::ostream& out, std::ostream& err) {
    if (a.slot < 0) {
        err << "velk-frame: version needs --slot N (0 to 55)\n";
        return 2;
    }
    if (!ConnectOnline(app, a))
        return 1;
    int major = QueryModuleVersion(app, nullptr, a.slot, 1);
    if (major == kVersionExchangeFailed) {
        DisconnectOnline(app, out, false);
        return 1;
    }
    std::string text = ModuleVersionText(app.linkBuffer);
    out << "Slot " << a.slot << ": " << (text.empty() ? "(no version text)" : text) << "\n";
    if (major >= 0)
        out << "Major version: " << major << "\n";
    else
        out << "Major version: none readable\n";
    return DisconnectOnline(app, out, false) ? 0 : 1;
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

bool OpenOnlinePort(AppState& app, const std::string& device) {
    auto port = std::make_unique<CSerialPort>(&app.settings);
    if (int n = ComNumber(device)) {
        port->ConfigurePort(PortSettings{static_cast<uint32_t>(n - 1), {}});
    } else {
        port->SetDevicePath(device);
    }
    app.port.SetCurrentPort(std::move(port));
    if (app.OpenPort() == 1)
        return true;
    app.shell.Message(nullptr, "Failed to open port.", "Communication Error",
                      platform::Icon::Warning);
    return false;
}

bool ConnectOnline(AppState& app, const OnlineArgs& a) {
    if (!OpenOnlinePort(app, a.device))
        return false;
    CCommPort* port = app.port.GetCurrentPort();
    if (a.cpuMode != 0 && !SelectCpu(app, nullptr, a.cpuMode)) {
        port->ClosePort();
        return false;
    }
    LinkResult r = ConnectPlc(app, nullptr);
    if (r != LinkResult::Success) {
        port->ClosePort();
        ShowLinkResult(app, r, nullptr);
        return false;
    }
    return true;
}

bool DisconnectOnline(AppState& app, std::ostream& out, bool announce) {
    bool ok = DisconnectPlc(app, nullptr);
    if (CCommPort* port = app.port.GetCurrentPort())
        port->ClosePort();
    if (!ok) {
        app.shell.Message(nullptr, "Connection between PC and PLC is terminated.", "Terminated",
                          platform::Icon::Warning);
        return false;
    }
    if (announce)
        out << "Disconnected: PC and PLC is disconnected.\n";
    return true;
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
    NoSettings settings;
    auto app = std::make_unique<AppState>(shell, clock, settings);
    if (a.command == "connect") {
        if (!ConnectOnline(*app, a))
            return 1;
        out << "Connected: PC and PLC is connected.\n";
        return DisconnectOnline(*app, out, true) ? 0 : 1;
    }
    if (a.command == "version")
        return Version(*app, a, out, err);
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
