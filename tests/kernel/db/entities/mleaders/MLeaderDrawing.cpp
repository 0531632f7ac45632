#include "tests/kernel/db/entities/mleaders/MLeaderDrawing.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/tables/PvDbBlockTable.h"

namespace {

constexpr std::uint32_t kEveryOverride = 0xFFFFFFFF;

void addRootWithLine(PvDbMLeaderAnnotContext& context)
{
    ML_LeaderRoot& root = context.leaderRoots.emplace_back();
    root.hasConnectionPoint = true;
    root.hasDirection = true;
    root.direction = PvGeVector3d::kXAxis;
    root.landingDistance = kLanding;
    ML_LeaderLine& line = root.leaderLines.emplace_back();
    line.points = {kTip};
}

PvDbMLeaderPtr ownedLeader(PvDbDatabase& database)
{
    const auto leader = pvCreate<PvDbMLeader>();
    leader->setDatabase(&database);
    PvMLeaderProperties& p = leader->propertiesForWrite();
    p.overrideFlags = kEveryOverride;
    p.doglegLength = kLanding;
    PvDbMLeaderAnnotContext& context = leader->annotContextForWrite();
    context.landingGap = kGap;
    context.arrowheadSize = kArrowSize;
    addRootWithLine(context);
    return leader;
}

} // namespace

PvDbMLeaderPtr MLeaderDrawing::textLeader() const
{
    const auto leader = ownedLeader(*drawing.database);
    leader->propertiesForWrite().contentType = CMLContent::Text;
    PvDbMLeaderAnnotContext& context = leader->annotContextForWrite();
    context.textHeight = 1.0;
    auto& text = *static_cast<MLContent_Text*>(context.setContentKind(CMLContent::Text));
    text.contents = u"NOTE";
    text.location = kTextAt;
    text.direction = PvGeVector3d::kXAxis;
    text.alignment = 1;
    text.lineSpacingFactor = 1.0;
    text.textStyleId = drawing.database->getTextStyleStandardId();
    leader->recompute(context);
    return leader;
}

PvDbMLeaderPtr MLeaderDrawing::blockLeader() const
{
    const auto blocks = drawing.database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write);
    PvDbObjectId blockId = blocks->getAt(u"Box");
    if (!blockId) {
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(u"Box");
        blockId = blocks->add(block.get());
        block->appendEntity(pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(4, 2, 0)).get());
    }
    const auto leader = ownedLeader(*drawing.database);
    leader->propertiesForWrite().contentType = CMLContent::Block;
    PvDbMLeaderAnnotContext& context = leader->annotContextForWrite();
    auto& block = *static_cast<MLContent_Block*>(context.setContentKind(CMLContent::Block));
    block.blockId = blockId;
    block.location = kBlockAt;
    leader->recompute(context);
    return leader;
}

PvDbObjectId MLeaderDrawing::addStyle(const PvMLeaderStyleProperties& properties) const
{
    const auto style = pvCreate<PvDbMLeaderStyle>();
    style->setProperties(properties);
    return style->addToDatabase(*drawing.database, u"Sample");
}

PvDbObjectId MLeaderDrawing::addToModelSpace(const PvDbMLeaderPtr& leader) const
{
    const auto space = drawing.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    return space->appendEntity(leader.get());
}
