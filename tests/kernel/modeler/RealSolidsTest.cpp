#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/modeler/ModelerModule.h"
#include "kernel/modeler/PvModelerGeometryImpl.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisSubtype.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/modeler/RealModels.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <map>

namespace {

PvBinaryData acisBytes(const PvDbModelerEntity& entity)
{
    PvMemoryStream stream;
    EXPECT_EQ(entity.acisOut(stream, 0), PvResult::Ok);
    stream.rewind();
    return stream.readBytes(stream.length());
}

std::uint32_t formOf(const PvDbModelerEntity& entity)
{
    std::uint32_t word = 0;
    entity.modelerGeometry()->in(nullptr, &word, true);
    return ACIS::TypeVersion::form(word);
}

} // namespace

/// Loading keeps every model as bytes: none is parsed until it is drawn. Each then parses.
TEST(RealSolids, LoadAsSolidsAndRegionsAndParseOnlyWhenDrawn)
{
    REQUIRE_REAL_DRAWINGS();
    int solids = 0;
    int regions = 0;
    int files = 0;
    for (const auto& path : drawingsWithSolids()) {
        SCOPED_TRACE(path.string());
        const std::uint64_t parsesBefore = PvModelerGeometryImpl::parseCount();
        const LoadedDrawing drawing(path);
        const auto entities = drawing.modelerEntities();
        EXPECT_EQ(PvModelerGeometryImpl::parseCount(), parsesBefore);
        for (const auto& entity : entities) {
            solids += entity->isKindOf<PvDb3dSolid>();
            regions += entity->isKindOf<PvDbRegion>();
            ASSERT_TRUE(entity->modelerGeometry());
            const auto* placeholder = pvCast<PvDummyModelerGeometry>(entity->modelerGeometry());
            ASSERT_TRUE(placeholder);
            PvFlatMemStream bytes(placeholder->bytes());
            EXPECT_EQ(drawing.modeler.get() ? pvCast<ModelerModule>(drawing.modeler)->createModelers(bytes, true).size()
                                            : 0u,
                      1u)
                << entity->handle().toString().toUtf8();
        }
        files += !entities.empty();
        EXPECT_TRUE(std::ranges::none_of(drawing.host.warnings, [](const std::string& warning) {
            return warning.find("3DSOLID") != std::string::npos || warning.find("REGION") != std::string::npos;
        }));
    }
    EXPECT_EQ(solids, 102);
    EXPECT_EQ(regions, 37);
    EXPECT_EQ(files, 30);
}

/// Written in its own form through the memory filers, each model comes back byte for byte, still unparsed.
TEST(RealSolids, FileBackByteForByteWithoutBeingParsed)
{
    REQUIRE_REAL_DRAWINGS();
    int models = 0;
    for (const auto& path : drawingsWithSolids()) {
        SCOPED_TRACE(path.string());
        const LoadedDrawing drawing(path);
        const std::uint64_t parsesBefore = PvModelerGeometryImpl::parseCount();
        for (const auto& entity : drawing.modelerEntities()) {
            const PvBinaryData original = acisBytes(*entity);
            // Memory filers keep the data's own version; the filer's version picks the form.
            const bool isSat = formOf(*entity) == ACIS::TypeVersion::kSat;
            const auto copy = pvCast<PvDbModelerEntity>(entity->rxClass()->create());
            PvDbDwgCopyFiler dwg(drawing.database.get());
            dwg.setVersion(isSat ? DwgVersion::R2000 : DwgVersion::R2010);
            entity->dwgOut(dwg);
            dwg.seek(0);
            copy->dwgIn(dwg);
            EXPECT_EQ(dwg.remainingBits(), 0u);
            EXPECT_EQ(acisBytes(*copy), original) << entity->handle().toString().toUtf8();
            // DXF keeps lines, not their ends: only a model that came in lines goes out as it came.
            if (isSat && path.extension() == ".dxf") {
                PvBagFiler dxf(drawing.database.get());
                entity->dxfOut(dxf);
                dxf.nextItem();
                dxf.readString();
                const auto fromDxf = pvCast<PvDbModelerEntity>(entity->rxClass()->create());
                fromDxf->dxfIn(dxf);
                EXPECT_EQ(acisBytes(*fromDxf), original) << entity->handle().toString().toUtf8();
            }
            ++models;
        }
        EXPECT_EQ(PvModelerGeometryImpl::parseCount(), parsesBefore);
    }
    EXPECT_EQ(models, 139);
}

/// Every real region has the plane of its face.
TEST(RealSolids, RegionsAreOnAPlane)
{
    REQUIRE_REAL_DRAWINGS();
    int regions = 0;
    for (const auto& path : drawingsWithSolids()) {
        SCOPED_TRACE(path.string());
        const LoadedDrawing drawing(path);
        for (const auto& entity : drawing.modelerEntities()) {
            const auto region = pvCast<PvDbRegion>(entity);
            if (!region)
                continue;
            PvGeVector3d normal;
            EXPECT_EQ(region->getNormal(normal), PvResult::Ok) << entity->handle().toString().toUtf8();
            EXPECT_NEAR(normal.length(), 1.0, 1e-9);
            ++regions;
        }
    }
    EXPECT_EQ(regions, 37);
}

/// Every model reads again from what it writes in the other form, to the same text; the intersection curves among
/// them read the surfaces they lie on.
TEST(RealSolids, ReadAgainFromTheOtherFormWithTheSurfacesOfTheirIntersectionCurves)
{
    REQUIRE_REAL_DRAWINGS();
    int models = 0;
    int curvesOnSurfaces = 0;
    for (const auto& path : drawingsWithSolids()) {
        SCOPED_TRACE(path.string());
        const LoadedDrawing drawing(path);
        for (const auto& model : drawing.models()) {
            const std::uint32_t otherForm = ACIS::TypeVersion::form(model->typeVersion()) == ACIS::TypeVersion::kSab
                                                ? ACIS::TypeVersion::kSat
                                                : ACIS::TypeVersion::kSab;
            ACIS::File other;
            ASSERT_NO_THROW(other.read(model->write(otherForm)));
            const std::vector<std::uint8_t> text = model->write(ACIS::TypeVersion::kSat);
            const std::vector<std::uint8_t> again = other.write(ACIS::TypeVersion::kSat);
            // The second line holds the date of the save.
            const auto bodyOf = [](const std::vector<std::uint8_t>& bytes) {
                const std::string all(bytes.begin(), bytes.end());
                return all.substr(all.find('\n', all.find('\n') + 1));
            };
            EXPECT_EQ(bodyOf(again), bodyOf(text));
            ++models;
            for (const auto& record : model->records()) {
                const auto* curve = dynamic_cast<const ACIS::Intcurve*>(record.get());
                const auto* subtype = curve ? dynamic_cast<const ACIS::IntCurveSubtype*>(curve->subtype()) : nullptr;
                curvesOnSurfaces += subtype && subtype->surface(0) && subtype->surface(1);
            }
        }
    }
    EXPECT_EQ(models, 139);
    // The real models hold two intersection curves, each on two surfaces.
    EXPECT_EQ(curvesOnSurfaces, 2);
}

/// Every face of every real model comes out as a model of that face alone, and the model stays as it was.
TEST(RealSolids, EachFaceCutsOutAloneAndTheModelStaysAsItWas)
{
    REQUIRE_REAL_DRAWINGS();
    std::size_t faces = 0;
    for (const auto& path : drawingsWithSolids()) {
        SCOPED_TRACE(path.string());
        const LoadedDrawing drawing(path);
        for (const std::unique_ptr<ACIS::File>& model : drawing.models()) {
            // The SAT text but its header's date, which each save sets anew.
            const auto text = [&model] {
                const std::vector<std::uint8_t> bytes = model->write(ACIS::TypeVersion::kSat);
                std::string sat(bytes.begin(), bytes.end());
                const std::size_t secondLine = sat.find('\n') + 1;
                return sat.erase(secondLine, sat.find('\n', secondLine) + 1 - secondLine);
            };
            const std::string before = text();
            std::vector<std::unique_ptr<ACIS::File>> pieces;
            ACIS::BoundaryCurves boundary;
            ASSERT_TRUE(model->explode(pieces, boundary));
            if (pieces.empty()) {
                // A single face with loops gives its boundary: a curve or point for each coedge of its loops.
                ASSERT_EQ(model->faces().size(), 1u);
                EXPECT_FALSE(boundary.curves.empty());
            }
            for (const std::unique_ptr<ACIS::File>& piece : pieces) {
                EXPECT_EQ(piece->faces().size(), 1u);
                EXPECT_EQ(piece->bodies().size(), 1u);
            }
            faces += pieces.size();
            EXPECT_EQ(text(), before);
        }
    }
    EXPECT_GT(faces, 500u);
}
