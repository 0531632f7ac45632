#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbObjectContextData.h"
#include "tests/kernel/db/ClassSamples.h"

void addAnnotationSamples(ClassSamples& samples)
{
    samples.add<PvDbAnnotScaleObjectContextData>([](PvDbAnnotScaleObjectContextData& data, TestDatabase& drawing) {
        pvDbLoadAnnotationScaleCollections(drawing.database->getScaleListDictionaryId(true));
        data.setContext(pvDbAnnotationScales(*drawing.database).getContext(u"1:50").get());
        data.setIsDefaultContextData(true);
    });
}
