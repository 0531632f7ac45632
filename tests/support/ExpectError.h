/// Checks which PvError a statement throws.
#pragma once

#include "kernel/runtime/PvError.h"

#include <gtest/gtest.h>

/// The code of the PvError that the action throws; Ok when it throws none.
template <class Action>
PvResult thrownResult(Action&& action)
{
    try {
        action();
    } catch (const PvError& error) {
        return error.code();
    }
    return PvResult::Ok;
}

#define EXPECT_PV_ERROR(expression, code) EXPECT_EQ(thrownResult([&] { (void)(expression); }), code)
