#pragma once

#include "document/ui/basic_parameter_panel.h"
#include <QWidget>
