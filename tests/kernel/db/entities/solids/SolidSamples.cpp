#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "tests/kernel/db/ClassSamples.h"

namespace {

/// One body with nothing in it, which no modeler needs to read to file back.
constexpr std::string_view kEmptyBody = "700 0 1 0\n"
                                        "@9 Plotvane @11 ACIS 7.0 NT @24 Wed May 02 09:40:07 2007\n"
                                        "1 9.9999999999999995e-007 1e-010\n"
                                        "body $-1 $-1 $-1 $-1 #\n"
                                        "End-of-ACIS-data\n";

void setEmptyBody(PvDbModelerEntity& entity)
{
    PvFlatMemStream text({reinterpret_cast<const std::uint8_t*>(kEmptyBody.data()), kEmptyBody.size()});
    entity.acisIn(text);
}

} // namespace

void addSolidSamples(ClassSamples& samples)
{
    samples.add<PvDb3dSolid>([](PvDb3dSolid& solid, TestDatabase&) { setEmptyBody(solid); });
    samples.add<PvDbBody>([](PvDbBody& body, TestDatabase&) { setEmptyBody(body); });
    samples.add<PvDbRegion>([](PvDbRegion& region, TestDatabase&) { setEmptyBody(region); });
}
