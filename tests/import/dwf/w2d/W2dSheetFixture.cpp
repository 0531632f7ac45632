#include "tests/import/dwf/w2d/W2dSheetFixture.h"

#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"

W2dSheet::W2dSheet() = default;

PvDwfSheetReport W2dSheet::readSheet(const std::vector<std::uint8_t>& bytes, PvStringView layout)
{
    if (!reader)
        reader = std::make_unique<PvDwfSheetReader>(*database, options);
    reader->setTargetLayout(pvDbFindLayoutNamed(*database, layout));
    const auto measured = pvCreate<PvFlatMemStream>(std::span<const std::uint8_t>(bytes));
    const PvDwfSheetReport extents = reader->measure(*measured);
    reader->applyPaperPlotSettings(297, 210, PvDwfPaperUnits::Millimetres);
    reader->computeSheetTransform();
    const auto built = pvCreate<PvFlatMemStream>(std::span<const std::uint8_t>(bytes));
    const PvDwfSheetReport report = reader->build(*built);
    background = reader->background();
    reader->endSheet();
    EXPECT_EQ(extents.complete, report.complete);
    return report;
}

PvSmartPtr<PvDbBlockTableRecord> W2dSheet::layoutBlock(PvStringView layout) const
{
    return pvDbFindLayoutNamed(*database, layout)
        .safeOpenObject<PvDbLayout>()
        ->getBlockTableRecordId()
        .safeOpenObject<PvDbBlockTableRecord>();
}

std::vector<PvDbEntityPtr> W2dSheet::allEntities(PvDbObjectId blockId)
{
    std::vector<PvDbEntityPtr> found;
    for (const auto& entity : blockId.safeOpenObject<PvDbBlockTableRecord>()->entities<PvDbEntity>()) {
        found.emplace_back(entity);
        if (const auto reference = pvCast<PvDbBlockReference>(entity.get())) {
            const std::vector<PvDbEntityPtr> inner = allEntities(reference->blockTableRecord());
            found.insert(found.end(), inner.begin(), inner.end());
        }
    }
    return found;
}
