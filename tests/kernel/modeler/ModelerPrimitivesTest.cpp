#include "kernel/modeler/PvModelerGeometryImpl.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/runtime/streams/PvMemoryStream.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

/// The faces of the model that the geometry writes; none when it writes nothing.
std::size_t facesWritten(PvModelerGeometry& geometry)
{
    PvMemoryStream stream;
    EXPECT_EQ(geometry.out(stream, ACIS::TypeVersion::kSab, true), PvResult::Ok);
    stream.rewind();
    const PvBinaryData bytes = stream.readBytes(stream.remaining());
    ACIS::File model;
    model.read(bytes);
    return model.faces().size();
}

TEST(ModelerPrimitives, ASolidReplacesTheModelAndDimensionsThatMakeNoneLeaveTheGeometryEmpty)
{
    struct Case {
        const char* name;
        std::function<void(PvModelerGeometry&)> create;
        std::size_t faces; ///< 0: nothing built
    };
    const Case cases[] = {
        {"box", [](PvModelerGeometry& g) { g.createBox(1, 2, 3); }, 6},
        {"frustum", [](PvModelerGeometry& g) { g.createFrustum(2, 1, 1, 0.5); }, 3},
        {"sphere", [](PvModelerGeometry& g) { g.createSphere(1); }, 1},
        {"torus", [](PvModelerGeometry& g) { g.createTorus(3, 1); }, 1},
        {"wedge", [](PvModelerGeometry& g) { g.createWedge(1, 1, 1); }, 5},
        {"torus of a negative tube", [](PvModelerGeometry& g) { g.createTorus(3, -1); }, 0},
        {"lemon without a tube beyond its axis", [](PvModelerGeometry& g) { g.createTorus(-1, 1); }, 0},
    };
    for (const Case& solid : cases) {
        SCOPED_TRACE(solid.name);
        const auto geometry = pvCreate<PvModelerGeometryImpl>();
        geometry->createSphere(5);
        solid.create(*geometry);
        EXPECT_EQ(geometry->isNull(), solid.faces == 0);
        EXPECT_EQ(facesWritten(*geometry), solid.faces);
    }
}

} // namespace
