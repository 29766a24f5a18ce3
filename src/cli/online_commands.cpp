#include "cli/online_commands.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "cli/interrupt.h"
#include "link/transaction.h"
#include "online/connect_sequence.h"
#include "online/link_messages.h"
#include "port/net_address.h"
#include "port/net_port.h"
#include "port/port_factory.h"
#include "port/serial_port.h"
#include "port/usb_port.h"

namespace velk::cli {

namespace {

// "COM3" -> 3; 0 when the text is not a COM name.
int ComNumber(const std::string& device) {
    if (device.size() < 4 || device.compare(0, 3, "COM") != 0)
        return 0;
    int n = 0;
    for (size_t i = 3; i < device.size(); ++i) {
        // The limit is tested before another digit is added, so n cannot overflow however long the
        // text is. COM256 passes; COM2560 stops at its last digit with n at 256; COM300 leaves the
        // loop with 300 and fails the range test below.
        if (device[i] < '0' || device[i] > '9' || n > 255)
            return 0;
        n = n * 10 + (device[i] - '0');
    }
    return n >= 1 && n <= 256 ? n : 0;
}

// "USB" in any case: the PLC's USB port, never a file of that name.
bool IsUsbName(const std::string& device) {
    if (device.size() != 3)
        return false;
    std::string lower;
    for (char c : device)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "usb";
}

// The device a port opens, as the user named it; the serial device once
// COMn is mapped.
std::string PortName(CCommPort* port) {
    if (auto* net = dynamic_cast<CNetPort*>(port))
        return net->DevicePath();
    if (auto* serial = dynamic_cast<CSerialPort*>(port))
        return serial->DevicePath();
    if (dynamic_cast<CUSB*>(port))
        return "USB";
    return "the port";
}

int Version(LinkSession& link, const OnlineArgs& a, std::ostream& out) {
    const Outcome connected = ConnectOnline(link, a);
    if (!connected)
        return ExitStatus(connected);
    if (StopBeforeTheCommand()) {
        DisconnectOnline(link, out, false, a.err);
        return ExitStatus(Outcome::Cancelled());
    }
    int major = QueryModuleVersion(link, nullptr, a.slot, VersionReport::Shown);
    if (major == kVersionExchangeFailed) {
        DisconnectOnline(link, out, false, a.err);
        return ExitStatus(Outcome::Failed());
    }
    std::string text = ModuleVersionText(link.linkBuffer);
    out << "Slot " << a.slot << ": " << (text.empty() ? "(no version text)" : text) << "\n";
    if (major >= 0)
        out << "Major version: " << major << "\n";
    else
        out << "Major version: none readable\n";
    return ExitStatus(DisconnectOnline(link, out, false, a.err));
}

}  // namespace

OnlineArgs OnlineArgsOf(const CommandContext& ctx, std::string command) {
    OnlineArgs a;
    a.command = std::move(command);
    a.device = ctx.shared.device;
    a.slot = ctx.shared.slot;
    a.cpuMode = ctx.shared.cpuMode;
    // This pointer and the console one refer to members of ctx, which must outlive the result.
    a.err = &ctx.err;
    a.console = &ctx.shell;
    return a;
}

Outcome ConnectOnline(LinkSession& link, const OnlineArgs& a) {
    // velk-frame keeps no settings: COMn maps through the environment (on
    // Windows it is the system's COMn), USB has its default ids; socket://
    // and rfc2217:// name a port over TCP.
    static NoSettings noSettings;
    std::unique_ptr<CCommPort> port;
    std::optional<PortSettings> settings;
    std::function<std::string()> openError;
    const bool usb = IsUsbName(a.device);
    if (usb) {
        port = CreateCommPort(link.shell, link.clock, noSettings, kPortTypeUsb, nullptr).port;
        openError = [usbPort = dynamic_cast<CUSB*>(port.get())] {
            return usbPort ? usbPort->OpenFailureText() : std::string("this build has no USB port");
        };
        settings = PortSettings{};
    } else if (LooksLikeNetAddress(a.device)) {
        auto net = std::make_unique<CNetPort>(a.device);
        openError = [net = net.get()] { return net->OpenError(); };
        port = std::move(net);
    } else {
        auto serial = std::make_unique<CSerialPort>(&noSettings);
        if (int n = ComNumber(a.device))
            settings = PortSettings{static_cast<uint32_t>(n - 1), {}};
        else
            serial->SetDevicePath(a.device);
        openError = [serial = serial.get()] { return serial->OpenError(); };
        port = std::move(serial);
    }
    CCommPort* opened = port.get();  // the link's current port from here on
    // The editor's "No Reponse" names no device: a line after it does.
    if (a.console) {
        // Silent requests with no message between them (the connect's PLC
        // type and Connect) are one wait: the line says how long it was.
        auto silent = std::make_shared<int>(0);
        link.onNoAnswer = [&link, opened, console = a.console, silent](platform::WindowRef) {
            if (!link.lastReplyMissing || link.lineLost)
                return;
            *silent = console->HasPendingNote() ? *silent + 1 : 1;
            const int seconds = kReplyTimeoutMs / 1000;
            console->NoteAfterNextMessage(
                PortName(opened) +
                (*silent == 1 ? ": the PLC did not answer within " + std::to_string(seconds) + " s"
                              : ": the PLC answered none of " + std::to_string(*silent) +
                                    " requests in a row, " + std::to_string(seconds) + " s each (" +
                                    std::to_string(*silent * seconds) + " s in all)"));
        };
    }
    // A CPU asked for on the command line needs no confirming.
    const ConnectOutcome connected =
        ConnectSequence(link, nullptr, std::move(port), settings, a.cpuMode, nullptr);
    // The editor's message names neither the device nor the reason.
    if (connected.step == ConnectStep::OpenPort && a.err) {
        if (usb) {
            *a.err << "velk-frame: USB: " << openError();
        } else {
            *a.err << "velk-frame: " << PortName(opened) << ": cannot be opened";
            if (const std::string why = openError(); !why.empty())
                *a.err << ": " << why;
        }
        *a.err << "\n";
    }
    // A line that hangs up while connecting (a device server that takes one
    // client and has one) is said as it is later on.
    if (!connected.outcome && connected.step != ConnectStep::OpenPort && link.lineLost && a.err)
        *a.err << "velk-frame: " << PortName(opened)
               << ": the line hung up; nothing more could be sent\n";
    return connected.outcome;
}

Outcome DisconnectOnline(LinkSession& link, std::ostream& out, bool announce, std::ostream* err) {
    const DisconnectOutcome result = DisconnectSequence(link, nullptr);
    if (!result.outcome) {
        if (link.lineLost) {
            if (CCommPort* port = link.port.GetCurrentPort(); port && err)
                *err << "velk-frame: " << PortName(port)
                     << ": the line hung up; nothing more could be sent\n";
        } else if (!result.requestSkipped) {
            // A skipped request follows a failure that was shown already.
            ShowDisconnectTerminated(link, nullptr);
        } else if (err) {
            *err << "velk-frame: the disconnect request was not sent: the PLC did not answer "
                    "the last one\n";
        }
        return result.outcome;
    }
    if (announce)
        out << "Disconnected: PC and PLC is disconnected.\n";
    return Outcome::Done();
}

int ExitStatus(const Outcome& outcome) {
    // A cancel caused by a signal gives the interrupt's own status; one that came about otherwise
    // falls through to the line below.
    if (outcome.WasCancelled() && InterruptScope::Stopped())
        return InterruptScope::Status();
    return outcome.Succeeded() ? 0 : 1;
}

int RunInterruptible(CommandContext& ctx, const std::function<int()>& command,
                     const std::string& whenStopped) {
    ctx.shell.DrawProgressOnTerminal();
    InterruptScope interrupt;
    const int status = command();
    if (!InterruptScope::Interrupted())
        return status;
    const std::string name = InterruptScope::SignalName(InterruptScope::Signal());
    // A signal that stopped nothing leaves the result as it is. An empty stop text, as the monitor
    // passes, suppresses the second note.
    if (!InterruptScope::Stopped())
        ctx.shell.Note(name + " came too late to cut the command short; its result stands");
    else if (*InterruptScope::WhatStopped() != '\0')
        ctx.shell.Note("interrupted by " + name + "; " + InterruptScope::WhatStopped() +
                       whenStopped);
    return status;
}

bool StopBeforeTheCommand() {
    return InterruptScope::StopHere("the command was not begun");
}

namespace {

int RunOnline(CommandContext& ctx, const OnlineArgs& a) {
    EnsureQtCoreApplication();
    platform::SteadyClock clock;
    // Declared after clock, so the link is destroyed before the clock it was given.
    LinkSession link(ctx.shell, clock);
    if (a.command == "version")
        return Version(link, a, ctx.out);
    const Outcome connected = ConnectOnline(link, a);
    if (!connected)
        return ExitStatus(connected);
    ctx.out << "Connected: PC and PLC is connected.\n";
    return ExitStatus(DisconnectOnline(link, ctx.out, true, &ctx.err));
}

}  // namespace

void AddOnlineCommands(CLI::App& app, CommandContext& ctx) {
    ctx.Section("Online commands");
    Run(AddCommand(app, ctx, "connect", "connect to the PLC (type check, connect) and disconnect",
                   {ctx.port}, {ctx.cpu}),
        ctx, [&ctx] {
            return RunInterruptible(
                ctx, [&ctx] { return RunOnline(ctx, OnlineArgsOf(ctx, "connect")); });
        });
    Run(AddCommand(app, ctx, "version",
                   "the version text of the module in slot N and its major version",
                   {ctx.port, ctx.slot}, {ctx.cpu}),
        ctx, [&ctx] {
            return RunInterruptible(
                ctx, [&ctx] { return RunOnline(ctx, OnlineArgsOf(ctx, "version")); });
        });
}

}  // namespace velk::cli
