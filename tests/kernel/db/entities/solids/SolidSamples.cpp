#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/entities/surfaces/PvDbSurface.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "tests/kernel/db/ClassSamples.h"
#include "tests/kernel/db/entities/surfaces/AsSurfaceFixtures.h"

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

PvSmartPtr<PvDbCircle> unitCircle()
{
    auto circle = pvCreate<PvDbCircle>();
    circle->setCenter({1, 2, 3});
    circle->setRadius(1);
    return circle;
}

/// A surface made from entities, with its model from the empty body.
template <class Surface, class Create>
void addCreatedSurface(ClassSamples& samples, Create create)
{
    samples.add<Surface>([create](Surface& surface, TestDatabase&) {
        PvFlatMemStream text({reinterpret_cast<const std::uint8_t*>(kEmptyBody.data()), kEmptyBody.size()});
        create(surface, text);
        surface.setVIsolineCount(9);
    });
}

} // namespace

void addSolidSamples(ClassSamples& samples)
{
    samples.add<PvDb3dSolid>([](PvDb3dSolid& solid, TestDatabase&) { setEmptyBody(solid); });
    samples.add<PvDbBody>([](PvDbBody& body, TestDatabase&) { setEmptyBody(body); });
    samples.add<PvDbRegion>([](PvDbRegion& region, TestDatabase&) { setEmptyBody(region); });

    samples.add<PvDbSurface>([](PvDbSurface& surface, TestDatabase&) {
        setEmptyBody(surface);
        surface.setUIsolineCount(3);
    });
    samples.add<PvDbPlaneSurface>([](PvDbPlaneSurface& surface, TestDatabase&) {
        setEmptyBody(surface);
        surface.setUIsolineCount(12);
    });
    samples.add<PvDbNurbSurface>([](PvDbNurbSurface& surface, TestDatabase&) {
        setEmptyBody(surface);
        PvDbNurbSurface::FiledValues values{.flag = true, .value = 3};
        values.vectors[1] = {0, 0, 1};
        surface.setFiledValues(values);
    });
    addCreatedSurface<PvDbLoftedSurface>(samples, [](PvDbLoftedSurface& surface, PvStreamBuf& model) {
        LoftOptionsRecord options;
        options.closed = true;
        options.secondMagnitude = 4;
        const auto path = pvCreate<PvDbLine>(PvGePoint3d{0, 0, 0}, PvGePoint3d{0, 0, 2});
        surface.createLoftedSurface({unitCircle(), unitCircle()}, {}, path.get(), options, &model);
    });
    addCreatedSurface<PvDbExtrudedSurface>(samples, [](PvDbExtrudedSurface& surface, PvStreamBuf& model) {
        SweepOptionsRecord options;
        options.draftAngle = 0.125;
        options.bank = true;
        surface.createExtrudedSurface(unitCircle().get(), {0, 0, 4}, options, &model);
    });
    addCreatedSurface<PvDbSweptSurface>(samples, [](PvDbSweptSurface& surface, PvStreamBuf& model) {
        SweepOptionsRecord options;
        options.scale = 0.5;
        const auto path = pvCreate<PvDbLine>(PvGePoint3d{0, 0, 0}, PvGePoint3d{1, 1, 1});
        surface.createSweptSurface(unitCircle().get(), path.get(), options, &model);
    });
    addCreatedSurface<PvDbRevolvedSurface>(samples, [](PvDbRevolvedSurface& surface, PvStreamBuf& model) {
        surface.createRevolvedSurface(unitCircle().get(), {5, 0, 0}, {0, 1, 0}, 1.5, 0.25, {.closeToAxis = true},
                                      &model);
    });
    samples
        .add<PvAsSurfBody>([](PvAsSurfBody& body, TestDatabase&) {
            makeRead(body);
            setEmptyBody(body);
            auto cone = std::make_unique<PvAsCone>();
            cone->point10 = {1, 2, 3};
            cone->setValue(43, 0.5);
            body.setSurfaceKind(std::move(cone));
            body.setNurbs(saddlePatch(), diagonalLoops(1, 2));
        })
        .dxfKeepsEverything = false; // no NURBS data in DXF
}
