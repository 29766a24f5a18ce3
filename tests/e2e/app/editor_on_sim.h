#pragma once

// An editor whose COM 1 is a running velk-plc-sim, with the ports the
// program itself makes.

#include <stdlib.h>

#include <memory>

#include "../link/sim_process.h"
#include "gui/app/editor_rig.h"
#include "port/port_factory.h"

namespace velk::test {

inline std::unique_ptr<AppState> EditorStateOnSim(const SimProcess& sim, platform::Shell& shell,
                                                  platform::Clock& clock,
                                                  platform::Settings& settings,
                                                  const TempDir& dir) {
    EXPECT_FALSE(sim.Path().empty()) << "velk-plc-sim printed no device path";
    setenv("VELK_COM1", sim.Path().c_str(), 1);
    auto state = MakeEditorState(shell, clock, settings, dir);
    state->portFactory = MakeCommPortFactory(shell, clock, settings);
    return state;
}

}  // namespace velk::test
