#include "cli/online_commands.h"

#include <memory>
#include <optional>
#include <ostream>

#include "cli/interrupt.h"
#include "link/transaction.h"
#include "online/connect_sequence.h"
#include "online/link_messages.h"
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
    a.err = &ctx.err;
    a.console = &ctx.shell;
    return a;
}

Outcome ConnectOnline(LinkSession& link, const OnlineArgs& a) {
    // velk-frame keeps no settings: COMn maps through the environment (on
    // Windows it is the system's COMn).
    static NoSettings noSettings;
    auto port = std::make_unique<CSerialPort>(&noSettings);
    CSerialPort* serial = port.get();  // the link's current port from here on
    std::optional<PortSettings> settings;
    if (int n = ComNumber(a.device))
        settings = PortSettings{static_cast<uint32_t>(n - 1), {}};
    else
        port->SetDevicePath(a.device);
    // The editor's "No Reponse" names no device: a line after it does.
    if (a.console) {
        link.onNoAnswer = [&link, serial, console = a.console](platform::WindowRef) {
            if (link.lastReplyMissing && !link.lineLost)
                console->NoteAfterNextMessage(serial->DevicePath() + ": the PLC did not answer within " +
                                              std::to_string(kReplyTimeoutMs / 1000) + " s");
        };
    }
    // A CPU asked for on the command line needs no confirming.
    const ConnectOutcome connected =
        ConnectSequence(link, nullptr, std::move(port), settings, a.cpuMode, nullptr);
    // The editor's message names neither the device nor the reason.
    if (connected.step == ConnectStep::OpenPort && a.err) {
        *a.err << "velk-frame: " << serial->DevicePath() << ": cannot be opened";
        if (!serial->OpenError().empty())
            *a.err << ": " << serial->OpenError();
        *a.err << "\n";
    }
    return connected.outcome;
}

Outcome DisconnectOnline(LinkSession& link, std::ostream& out, bool announce,
                         std::ostream* err) {
    const DisconnectOutcome result = DisconnectSequence(link, nullptr);
    if (!result.outcome) {
        if (link.lineLost) {
            if (auto* serial = dynamic_cast<CSerialPort*>(link.port.GetCurrentPort());
                serial && err)
                *err << "velk-frame: " << serial->DevicePath()
                     << ": the line hung up; nothing more could be sent\n";
        } else if (!result.requestSkipped) {
            // A skipped request follows a failure that was shown already.
            ShowDisconnectTerminated(link, nullptr);
        }
        return result.outcome;
    }
    if (announce)
        out << "Disconnected: PC and PLC is disconnected.\n";
    return Outcome::Done();
}

int ExitStatus(const Outcome& outcome) {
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
            return RunInterruptible(ctx, [&ctx] { return RunOnline(ctx, OnlineArgsOf(ctx, "connect")); });
        });
    Run(AddCommand(app, ctx, "version",
                   "the version text of the module in slot N and its major version",
                   {ctx.port, ctx.slot}, {ctx.cpu}),
        ctx, [&ctx] {
            return RunInterruptible(ctx, [&ctx] { return RunOnline(ctx, OnlineArgsOf(ctx, "version")); });
        });
}

}  // namespace velk::cli
