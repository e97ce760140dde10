#pragma once
// A rule that reaches up to a higher subsystem: the layer check must refuse it.
#include "surveys/Rule.h"
