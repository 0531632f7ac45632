/// A drawing with a dimension style of its own and one dimension, for the tests of dimension variables.
#pragma once

#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/TestDatabase.h"

/// The style "Wide" has a `dimasz` and a `dimtxt` that differ from the standard style's. The dimension has no style
/// unless the test gives it one.
struct DimensionDrawing {
    DimensionDrawing()
    {
        database->initialize();
        pvDbNewRegApp(*database, u"OTHER");
        const auto styles = database->getDimStyleTableId().safeOpenObject<PvDbDimStyleTable>(PvDbOpenMode::Write);
        const auto wide = pvCreate<PvDbDimStyleTableRecord>();
        wide->setName(u"Wide");
        wide->setDimasz(0.5);
        wide->setDimtxt(0.25);
        style = styles->add(wide.get());
        dimensionId = database->addPvDbObject(pvCreate<PvDbRotatedDimension>().get());
    }

    PvSmartPtr<PvDbDimension> dimension(PvDbOpenMode mode = PvDbOpenMode::Write) const
    {
        return dimensionId.safeOpenObject<PvDbDimension>(mode);
    }
    std::vector<std::string> xData(PvStringView application) const
    {
        return groupsIn(dimension(PvDbOpenMode::Read)->xData(application));
    }
    std::vector<std::string> acadData() const { return xData(u"ACAD"); }
    /// Replaces the application's data with these items.
    void setXData(PvStringView application, const PvResBufChain& items) const
    {
        pvDbNewRegApp(*database, PvString(application));
        dimension()->setXData(PvResBufChain().append(1001, application).append(items.head()).head());
    }
    void setAcadData(const PvResBufChain& items) const { setXData(u"ACAD", items); }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    PvDbObjectId style;
    PvDbObjectId dimensionId;
};
