// The helices and subdivision meshes of the real drawings draw from their own data as the graphics that the programs
// that wrote them recorded beside them, and a drawing's DWG and DXF twins draw them alike.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/curves/PvDbHelix.h"
#include "kernel/db/entities/meshes/PvDbSubDMesh.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/app/convert/RecordedGraphics.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

namespace {

constexpr PixelSize kPictureSize{800, 800};
/// A picture that shows what it should has more ink than this; two empty ones would look alike.
constexpr std::ptrdiff_t kLeastInk = 1000;

/// The entities of the drawing's model space of that class, of which it keeps only them.
std::vector<PvDbObjectId> keepOnly(PvDbDatabase& drawing, const PvRxClass* kind)
{
    std::vector<PvDbObjectId> all;
    const auto modelSpace = drawing.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    for (PvDbObjectIterator it = modelSpace->newIterator(); !it.done(); it.step())
        all.push_back(it.objectId());
    std::vector<PvDbObjectId> kept;
    for (const PvDbObjectId id : all) {
        const auto entity = id.safeOpenObject<PvDbEntity>(PvDbOpenMode::Write);
        if (entity->rxClass() == kind)
            kept.push_back(id);
        else
            EXPECT_EQ(entity->erase(), PvResult::Ok);
    }
    return kept;
}

/// Pictures of the model space of one drawing, which keeps the entities of one class alone, all at one scale.
class KindPictures
{
public:
    KindPictures(const char* name, const PvRxClass* kind)
        : m_drawing(readDrawing(m_host, realDrawingsFolder() / name)), m_kind(kind), m_ids(keepOnly(*m_drawing, kind)),
          m_picture(modelPicture(*m_drawing, kPictureSize))
    {}

    const std::vector<PvDbObjectId>& ids() const { return m_ids; }
    PictureInk own()
    {
        PictureInk ink = PictureInk::of(*m_picture->take());
        EXPECT_GT(std::ranges::count(ink.pixels, true), kLeastInk);
        return ink;
    }
    /// After `change`, made to each entity open for write.
    PictureInk own(const std::function<void(PvDbEntity&)>& change)
    {
        for (const PvDbObjectId id : m_ids)
            change(*id.safeOpenObject<PvDbEntity>(PvDbOpenMode::Write));
        return own();
    }
    PictureInk recorded()
    {
        RecordedGraphics graphics;
        PvRxOverrule::addOverrule(m_kind, &graphics);
        PvRxOverrule::setIsOverruling(true);
        const PictureInk ink = own([](PvDbEntity& entity) { entity.setGraphicsModified(); });
        PvRxOverrule::setIsOverruling(false);
        PvRxOverrule::removeOverrule(m_kind, &graphics);
        EXPECT_EQ(graphics.played, static_cast<int>(m_ids.size()));
        return ink;
    }

private:
    ApplicationHost m_host;
    PvDbDatabasePtr m_drawing;
    const PvRxClass* m_kind;
    std::vector<PvDbObjectId> m_ids;
    std::unique_ptr<LayoutPicture> m_picture;
};

} // namespace

/// As filed, and as computed again from its parameters, each helix looks like its recorded graphics; the twins'
/// helices look alike.
TEST(HelixPictures, EachHelixDrawsLikeItsRecordedGraphicsAsFiledAndAsComputed)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr double kLeastLikeness = 0.98;
    std::vector<PictureInk> twins;
    for (const char* name :
         {"dwg/helix-AC1015.dwg", "dwg/helix-AC1027.dwg", "twins/helix-AC1021.dwg", "twins/helix-AC1021.dxf"}) {
        SCOPED_TRACE(name);
        KindPictures pictures(name, PvDbHelix::classDescriptor());
        ASSERT_EQ(pictures.ids().size(), 1u);
        const PictureInk filed = pictures.own();
        const PictureInk computed = pictures.own([](PvDbEntity& entity) {
            auto& helix = static_cast<PvDbHelix&>(entity);
            helix.setParameters(helix.parameters());
        });
        const PictureInk recorded = pictures.recorded();
        std::cout << name << ": filed " << filed.likeness(recorded) << ", computed " << computed.likeness(recorded)
                  << " like the recorded graphics\n";
        EXPECT_GE(filed.likeness(recorded), kLeastLikeness);
        EXPECT_GE(computed.likeness(recorded), kLeastLikeness);
        if (std::string_view(name).starts_with("twins/"))
            twins.push_back(computed);
    }
    ASSERT_EQ(twins.size(), 2u);
    std::cout << "DWG to DXF: " << twins[0].likeness(twins[1]) << "\n";
    EXPECT_GE(twins[0].likeness(twins[1]), kLeastLikeness);
}

/// The subdivision meshes of each drawing look like their recorded graphics, and those of a DWG like those of its
/// DXF twin.
TEST(MeshPictures, TheMeshesDrawLikeTheirRecordedGraphicsAndTheTwinsAlike)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr double kLeastLikenessToRecorded = 0.9;
    constexpr double kLeastTwinLikeness = 0.98;
    struct Drawing {
        const char* name;
        /// The DWG twin, whose picture comes before this one's.
        bool isTwinOfPrevious;
    };
    const Drawing drawings[] = {
        {"dwg/showcase-AC1014.dwg", false},
        {"twins/showcase-AC1015.dwg", false},
        {"twins/showcase-AC1015.dxf", true},
        {"twins/showcase-AC1021.dwg", false},
        {"twins/showcase-AC1021.dxf", true},
        {"twins/showcase-AC1024.dwg", false},
        {"twins/showcase-AC1024.dxf", true},
        {"twins/showcase-AC1027.dwg", false},
        {"twins/showcase-AC1027.dxf", true},
        {"twins/surface-AC1018.dwg", false},
        {"twins/surface-AC1018.dxf", true},
        {"dxf/other/showcase-AC1015-binary.dxf", false},
        {"dxf/other/showcase-AC1027-binary.dxf", false},
    };
    std::size_t meshes = 0;
    std::optional<PictureInk> previous;
    for (const Drawing& drawing : drawings) {
        SCOPED_TRACE(drawing.name);
        KindPictures pictures(drawing.name, PvDbSubDMesh::classDescriptor());
        meshes += pictures.ids().size();
        const PictureInk own = pictures.own();
        const double likeness = own.likeness(pictures.recorded());
        std::cout << drawing.name << ": " << pictures.ids().size() << " meshes, " << likeness
                  << " like their recorded graphics";
        EXPECT_GE(likeness, kLeastLikenessToRecorded);
        if (drawing.isTwinOfPrevious) {
            ASSERT_TRUE(previous);
            std::cout << ", " << own.likeness(*previous) << " like the DWG twin";
            EXPECT_GE(own.likeness(*previous), kLeastTwinLikeness);
        }
        std::cout << "\n";
        previous = own;
    }
    EXPECT_EQ(meshes, 26u);
}
