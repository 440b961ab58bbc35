// oneLine(), for the code that includes it from here: it lives in
// api/OneLine.h with the failure path of every command.
#pragma once

#include "api/OneLine.h"
