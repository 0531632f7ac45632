// The surfaces of the real drawings draw from their own models, as the classes they are, and look like the
// graphics that the programs that wrote them recorded beside them.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/entities/surfaces/PvDbSurface.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/app/convert/RecordedGraphics.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/RealDrawings.h"

#include <gmock/gmock.h>

#include <memory>
#include <set>

namespace {

constexpr PixelSize kPictureSize{800, 800};
constexpr double kLeastLikenessToRecorded = 0.9;
constexpr double kLeastTwinLikeness = 0.98;

/// Overrules go by the exact class.
const PvRxClass* const kSurfaceKinds[] = {
    PvDbExtrudedSurface::classDescriptor(), PvDbLoftedSurface::classDescriptor(), PvDbPlaneSurface::classDescriptor(),
    PvDbRevolvedSurface::classDescriptor(), PvDbSweptSurface::classDescriptor(),
};

std::vector<PvDbObjectId> surfacesOf(PvDbDatabase& drawing)
{
    std::vector<PvDbObjectId> found;
    for (PvDbStub* stub : drawing.stubs().inHandleOrder()) {
        if (PvDbObjectId(stub).openObject<PvDbSurface>())
            found.push_back(PvDbObjectId(stub));
    }
    return found;
}

} // namespace

TEST(SurfacePictures, TheSurfaceTwinsDrawTheirModelsLikeTheirRecordedGraphicsAndLikeEachOther)
{
    REQUIRE_REAL_DRAWINGS();
    std::vector<PictureInk> own;
    for (const char* name : {"twins/surface-AC1018.dwg", "twins/surface-AC1018.dxf"}) {
        SCOPED_TRACE(name);
        ApplicationHost host;
        RecordingObserver observer;
        host.serve(&observer, {});
        const PvDbDatabasePtr drawing = readDrawing(host, realDrawingsFolder() / name);
        std::set<std::u16string_view> classes;
        for (const PvDbObjectId id : surfacesOf(*drawing))
            classes.insert(id.openObject<PvDbSurface>()->rxClass()->name());
        EXPECT_EQ(classes,
                  (std::set<std::u16string_view>{u"AcDbExtrudedSurface", u"AcDbLoftedSurface", u"AcDbPlaneSurface",
                                                 u"AcDbRevolvedSurface", u"AcDbSweptSurface"}));

        const std::unique_ptr<LayoutPicture> picture = modelPicture(*drawing, kPictureSize);
        own.push_back(PictureInk::of(*picture->take()));
        EXPECT_THAT(observer.warnings, testing::Not(testing::Contains(testing::HasSubstr("Surface is missing"))));
        EXPECT_THAT(observer.warnings, testing::Not(testing::Contains(testing::HasSubstr("modeling failure"))));

        RecordedGraphics recorded;
        for (const PvRxClass* kind : kSurfaceKinds)
            PvRxOverrule::addOverrule(kind, &recorded);
        PvRxOverrule::setIsOverruling(true);
        // A change, which is none, has the views draw the surfaces again.
        for (const PvDbObjectId id : surfacesOf(*drawing)) {
            const auto surface = id.safeOpenObject<PvDbSurface>(PvDbOpenMode::Write);
            surface->setUIsolineCount(surface->uIsolineCount());
        }
        const PictureInk fromRecorded = PictureInk::of(*picture->take());
        PvRxOverrule::setIsOverruling(false);
        EXPECT_GE(recorded.played, 5);
        for (const PvRxClass* kind : kSurfaceKinds)
            PvRxOverrule::removeOverrule(kind, &recorded);
        const double likeness = own.back().likeness(fromRecorded);
        std::cout << name << ": likeness to the recorded graphics " << likeness << "\n";
        EXPECT_GE(likeness, kLeastLikenessToRecorded);
    }
    const double twins = own[0].likeness(own[1]);
    std::cout << "DWG to DXF: " << twins << "\n";
    EXPECT_GE(twins, kLeastTwinLikeness);
}
