#include "kernel/db/entities/dimassoc/PvDbDimAssoc.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "tests/kernel/db/ClassSamples.h"

namespace {

PvDbObjectId newObject(TestDatabase& drawing)
{
    return drawing.database->addPvDbObject(pvCreate<PvDbPlaceHolder>().get());
}

PvDbPointRefPath pathTo(PvDbObjectId id, std::int32_t marker)
{
    return {.ids = {id}, .subentType = 2, .gsMarker = marker, .xrefHandles = {PvDbHandle(0x2A), PvDbHandle(0x3B)}};
}

} // namespace

void addDimAssocSamples(ClassSamples& samples)
{
    samples.add<PvDbDimAssoc>([](PvDbDimAssoc& assoc, TestDatabase& drawing) {
        assoc.setDimensionId(newObject(drawing));
        auto end = pvCreate<PvDbOsnapPointRef>();
        end->mainPath = pathTo(newObject(drawing), 7);
        end->parameter = 4.25;
        end->point = {1, 2, 3};
        auto crossing = pvCreate<PvDbOsnapPointRef>();
        crossing->osnapType = PvDbOsnapPointRef::kOsnapIntersection;
        crossing->mainPath = pathTo(newObject(drawing), 1);
        crossing->intersectionPath = pathTo(newObject(drawing), 9);
        auto earlier = pvCreate<PvDbOsnapPointRef>();
        earlier->osnapType = 3;
        earlier->mainPath = pathTo(newObject(drawing), 5);
        crossing->setLastPointRef(earlier);
        assoc.setPointRef(0, end);
        assoc.setPointRef(2, crossing);
    });
    samples.add<PvDbBreakPointRef>([](PvDbBreakPointRef& reference, TestDatabase& drawing) {
        reference.type = 3;
        reference.index = 2;
        reference.firstPoint = {1, 2, 0};
        reference.secondPoint = {4, 5, 0};
        reference.path = pathTo(newObject(drawing), 11);
    });
    samples.add<PvDbBreakData>([](PvDbBreakData& data, TestDatabase& drawing) {
        data.setDimensionId(newObject(drawing));
        for (int i = 0; i < 3; ++i) {
            auto reference = pvCreate<PvDbBreakPointRef>();
            reference->index = i;
            reference->firstPoint = {double(i), 0, 0};
            if (i != 1)
                reference->path = pathTo(newObject(drawing), i);
            data.addPointRef(reference);
        }
    });
}
