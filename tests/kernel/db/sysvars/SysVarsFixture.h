/// The suite of the system variables by name: a running kernel, whose start builds the registry.
#pragma once

#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

struct SysVarsByName : testing::Test {
    RunningKernel kernel;
};
