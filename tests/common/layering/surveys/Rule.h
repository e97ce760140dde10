#pragma once
// A rule that includes a form: the layer check must refuse it.
#include "shell/ui/Form.h"
