#pragma once

#include "app/app_state.h"
#include <CLI/CLI.hpp>
