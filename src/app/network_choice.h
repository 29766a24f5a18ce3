#pragma once

// The network port as a choice of Option > Port: its address and whether it
// is chosen live in the user's settings (Ports/Network, Ports/UseNetwork),
// beside the COM mapping, never in a frame file.

#include <optional>
#include <string>

#include "app/app_state.h"

namespace velk {

// Start-up, after ReadConnectSettings: the network choice the settings keep.
// A kept choice without an address that parses is not taken.
void ReadNetworkChoice(AppState& state);

// After "PORT" ended with OK: the choice goes to the settings, where the
// port factory takes the address from.
void WriteNetworkChoice(AppState& state);

// Why an address typed into "PORT" cannot be taken; nullopt when it can.
std::optional<std::string> NetworkAddressProblem(const std::string& address);

// "Port: socket://HOST:PORT" for the status line.
std::string NetworkStatusPortText(const ConnectSettings& settings);

}  // namespace velk
