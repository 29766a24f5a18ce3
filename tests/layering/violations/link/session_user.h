#pragma once

#include "app/app_state.h"
