#include "kernel/db/proxies/PvDbProxyData.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

/// A DXF filer of files, which writes nowhere.
class DxfFileFiler : public PvBagFiler
{
public:
    DxfFileFiler() : PvBagFiler(kFileFiler, nullptr, nullptr) {}
};

TEST(PvDbProxyData, KeptDataPassThroughOnlyToAFileOfTheirKindAndVersion)
{
    using enum DwgVersion;
    const struct {
        DwgVersion stored;
        bool isDxf;
        DwgVersion target;
        bool toDxf;
        bool passes;
    } cases[] = {
        {R14, false, R14, false, true},      {R14, false, R2000, false, false}, {R12, false, R14, false, true},
        {R2007, false, R2004, false, false}, {R14, true, R14, false, false},    {R14, false, R14, true, false},
        {R2000, true, R2000, true, true},
    };
    for (const auto& filing : cases) {
        SCOPED_TRACE(static_cast<int>(filing.stored) * 100 + static_cast<int>(filing.target));
        PvDbProxyData data;
        data.dataFormat = static_cast<std::int32_t>(filing.stored) | (8 << 16);
        data.dataIsDxf = filing.isDxf;
        PvDwgStream dwg;
        DxfFileFiler dxf;
        PvDbFiler& filer = filing.toDxf ? static_cast<PvDbFiler&>(dxf) : dwg;
        filer.setVersion(filing.target);
        EXPECT_EQ(data.canWriteOriginalData(filer), filing.passes);
        EXPECT_EQ(data.passesThrough, filing.passes);
    }

    PvDbProxyData data;
    data.dataFormat = static_cast<std::int32_t>(DwgVersion::Current);
    PvDbDwgCopyFiler copy(nullptr);
    EXPECT_FALSE(data.canWriteOriginalData(copy)) << "copies in memory take everything";
}

TEST(PvDbProxyData, ProxiesOfEntitiesAndOfObjectsHaveTypesOfTheirOwn)
{
    PvDbProxyData data;
    data.originalClass = PvDbLine::classDescriptor();
    EXPECT_EQ(data.dwgProxyType(), PvDbProxyData::kEntityType);
    data.originalClass = PvDbDictionary::classDescriptor();
    EXPECT_EQ(data.dwgProxyType(), PvDbProxyData::kObjectType);
}

} // namespace
