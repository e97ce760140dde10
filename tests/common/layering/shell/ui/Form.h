#pragma once
// A form may include rules of its own and lower subsystems.
#include "shell/Upward.h"
