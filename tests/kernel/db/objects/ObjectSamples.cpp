#include "kernel/db/objects/PvDbDictionaryVar.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/objects/PvDbSun.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "tests/kernel/db/ClassSamples.h"

void addObjectSamples(ClassSamples& samples)
{
    samples.add<PvDbDictionary>([](PvDbDictionary& dictionary, TestDatabase&) {
        dictionary.setAt(u"first", pvCreate<PvDbPlaceHolder>());
        dictionary.setAt(u"Second", pvCreate<PvDbPlaceHolder>());
        dictionary.setTreatElementsAsHard(true);
        dictionary.setMergeStyle(PvDbMergeStyle::MangleName);
    });
    samples.add<PvDbDictionaryWithDefault>([](PvDbDictionaryWithDefault& dictionary, TestDatabase&) {
        dictionary.setDefaultId(dictionary.setAt(u"Normal", pvCreate<PvDbPlaceHolder>()));
    });
    samples.add<PvDbDictionaryVar>([](PvDbDictionaryVar& variable, TestDatabase&) {
        variable.setSchema(3);
        variable.setValue(u"1:50");
    });
    samples.add<PvDbSun>([](PvDbSun& sun, TestDatabase&) {
        sun.setOn(true);
        sun.setIntensity(0.75);
        sun.setSunColor(PvCmColor::fromRGB(255, 200, 120));
        sun.setShadowParameters(
            {.shadowsOn = false, .type = PvGiShadowSettings::Type::ShadowMaps, .mapSize = 1024, .softness = 4});
        sun.setDateTime(PvTimeStamp(2460000, 43'200'000));
        sun.setDaylightSaving(true);
    });
    samples.add<PvDbXrecord>([](PvDbXrecord& xrecord, TestDatabase&) {
        xrecord.setFromResBufChain(PvResBufChain().append(1, u"text").append(40, 2.5).append(70, 7).head());
        xrecord.setMergeStyle(PvDbMergeStyle::Replace);
    });
    samples.addWithoutFields<PvDbPlaceHolder>();
}
