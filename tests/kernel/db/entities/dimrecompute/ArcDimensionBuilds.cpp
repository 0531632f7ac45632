#include "tests/kernel/db/entities/dimrecompute/ArcDimensionBuilds.h"

#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/text/PvDbMText.h"

#include <cmath>

std::vector<std::string> BuiltBlock::texts() const
{
    std::vector<std::string> contents;
    for (const PvDbMText* text : all<PvDbMText>())
        contents.push_back(text->contents().toUtf8());
    return contents;
}

bool BuiltBlock::isFinite() const
{
    for (const PvDbEntityPtr& entity : entities) {
        bool finite = true;
        if (const auto* line = pvCast<PvDbLine>(entity.get()))
            finite = line->startPoint().isFinite() && line->endPoint().isFinite();
        else if (const auto* arc = pvCast<PvDbArc>(entity.get()))
            finite = arc->center().isFinite() && std::isfinite(arc->radius()) && std::isfinite(arc->startAngle()) &&
                     std::isfinite(arc->endAngle());
        else if (const auto* text = pvCast<PvDbMText>(entity.get()))
            finite = text->location().isFinite() && text->direction().isFinite();
        else if (const auto* point = pvCast<PvDbPoint>(entity.get()))
            finite = point->position().isFinite();
        else if (const auto* solid = pvCast<PvDbSolid>(entity.get()))
            finite =
                solid->getPointAt(0).isFinite() && solid->getPointAt(1).isFinite() && solid->getPointAt(2).isFinite();
        else if (const auto* reference = pvCast<PvDbBlockReference>(entity.get()))
            finite = reference->position().isFinite() && std::isfinite(reference->rotation());
        if (!finite)
            return false;
    }
    return true;
}

BuiltBlock ArcDimensionDrawing::build(PvDimRecomputor& recomputor) const
{
    recomputor.database = database.get();
    if (recomputor.dimlfac == 0)
        recomputor.dimlfac = 1;
    recomputor.calcMeasurement(*style);
    BuiltBlock block;
    recomputor.buildDimBlock(block.entities, *style);
    return block;
}
