/// What a save for an older format does with an object that the format holds only as round-trip data, and the check
/// of it: the object stays as it is, becomes a proxy of its class, or is dropped.
#pragma once

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/runtime/DwgVersion.h"

#include <gtest/gtest.h>

enum class OlderFormatSave { AsItIs, AsProxy, Dropped };

struct OlderFormatCase {
    PvDbFileType format;
    DwgVersion version;
    bool savesRoundTrip;
    OlderFormatSave saved;

    PvDbConversion conversion() const { return {format, version}; }
};

inline testing::Message describe(const OlderFormatCase& test)
{
    return testing::Message() << static_cast<int>(test.format) << " " << pvDwgVersionName(test.version) << " "
                              << test.savesRoundTrip;
}

/// The object of `id` is a proxy of `original` exactly where the case says that the save made one.
inline void expectProxyWhereSaved(PvDbObjectId id, const OlderFormatCase& test, const PvRxClass* original)
{
    const auto proxy = id.openObject<PvDbProxyObject>(PvDbOpenMode::Write, true);
    ASSERT_EQ(static_cast<bool>(proxy), test.saved == OlderFormatSave::AsProxy);
    if (proxy) {
        EXPECT_EQ(proxy->originalClass(), original);
    }
}
