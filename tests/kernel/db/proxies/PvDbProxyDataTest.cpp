#include "kernel/db/proxies/PvDbProxyData.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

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

// A class number that the drawing's class list lacks leaves the proxy standing for its own class; an audit hears of
// the number, and counts it as skipped.
TEST(PvDbProxyData, AClassNumberThatTheListLacksIsToldToTheAudit)
{
    struct Printed : PvDbAuditInfo {
        void printError(PvStringView name, PvStringView value, PvStringView validation, PvStringView repair) override
        {
            line = PvString(name).toUtf8() + " | " + PvString(value).toUtf8() + " | " + PvString(validation).toUtf8() +
                   " | " + PvString(repair).toUtf8();
        }
        std::string line;
    };
    for (const bool audits : {true, false}) {
        SCOPED_TRACE(audits);
        TestDatabase drawing;
        const auto proxy = pvCreate<PvDbProxyObject>();
        drawing.database->addPvDbObject(proxy.get());
        PvDbAsciiDxfFiler filer(dxfText("0|ACAD_PROXY_OBJECT|100|AcDbProxyObject|90|499|91|777|95|23|70|0|0|EOF"));
        filer.setDatabase(drawing.database.get());
        filer.setVersion(DwgVersion::R2000);
        // As a loader tells its filer which object it reads.
        filer.setCurrentObject(proxy->objectId());
        Printed info;
        if (audits)
            filer.setAuditInfo(&info);
        filer.nextItem();
        proxy->dxfIn(filer);

        EXPECT_EQ(proxy->originalClass(), PvDbProxyObject::classDescriptor());
        EXPECT_EQ(info.line,
                  audits ? PvString(pvDbObjectName(proxy.get())).toUtf8() + " | Proxy Class Id - 777 | Invalid | Skip"
                         : "");
        EXPECT_EQ(info.numErrors(), audits ? 1 : 0);
        EXPECT_EQ(info.numFixes(), audits ? 1 : 0);
        EXPECT_TRUE(drawing.host.warnings.empty()) << "without an audit nobody is told";
    }
}

} // namespace
