#include "kernel/db/entities/mlines/PvDbMline.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/mlinestyles/PvDbMlineStyle.h"
#include "tests/kernel/db/ClassSamples.h"

void addMlineSamples(ClassSamples& samples)
{
    samples.add<PvDbMline>([](PvDbMline& mline, TestDatabase& drawing) {
        mline.setStyle(drawing.database->getMLStyleDictionaryId(true).safeOpenObject<PvDbDictionary>()->getAt(
            PvDbMlineStyle::kStandardName));
        mline.setScale(2.5);
        mline.setJustification(PvDbMline::Justification::Bottom);
        mline.setFlags(PvDbMline::Flag::SuppressEndCaps);
        mline.appendVertex({1, 2, 0});
        mline.appendVertex({4, 6, 0});
        mline.appendVertex({9, 6, 0});
        mline.updateGeometry();
    });
}
