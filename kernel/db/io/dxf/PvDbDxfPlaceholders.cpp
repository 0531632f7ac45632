#include "kernel/db/io/dxf/PvDbDxfPlaceholders.h"

#include "kernel/db/blocks/PvDbMInsertBlock.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/io/dxf/PvDbDxfLoader.h"
#include "kernel/runtime/PvFlags.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr int kFlags = 70;

/// The value of the first or the last group 70 among the record's fields, if it has one.
std::optional<std::int16_t> flagsOf(PvDbDxfFiler& filer, bool takesLast)
{
    std::optional<std::int16_t> flags;
    while (filer.findGroup(kFlags)) {
        flags = filer.readInt16();
        if (!takesLast)
            break;
    }
    return flags;
}

/// Which marker of the list the record has first, if any.
template <std::size_t Count>
std::optional<std::size_t> markerOf(PvDbDxfFiler& filer, const std::array<PvStringView, Count>& markers)
{
    for (std::size_t i = 0; i < Count; ++i) {
        if (filer.hasSubclass(markers[i]))
            return i;
    }
    return std::nullopt;
}

bool isOld(const PvDbDxfFiler& filer)
{
    return filer.version() <= DwgVersion::R12;
}

namespace VertexFlag {
constexpr std::int16_t Is3dPolyline = 0x20;
constexpr std::int16_t IsMesh = 0x40;
constexpr std::int16_t IsFace = 0x80;
} // namespace VertexFlag

namespace PolylineFlag {
constexpr std::int16_t Is3d = 0x08;
constexpr std::int16_t IsPolygonMesh = 0x10;
constexpr std::int16_t IsPolyFaceMesh = 0x40;
} // namespace PolylineFlag

PvStringView vertexClassOf(std::int16_t flags)
{
    if ((flags & VertexFlag::IsFace) && (flags & VertexFlag::IsMesh))
        return u"AcDbPolyFaceMeshVertex";
    if (flags & VertexFlag::IsFace)
        return u"AcDbFaceRecord";
    if (flags & VertexFlag::IsMesh)
        return u"AcDbPolygonMeshVertex";
    if (flags & VertexFlag::Is3dPolyline)
        return u"AcDb3dPolylineVertex";
    return u"AcDb2dVertex";
}

class PvDbDxfVertex final : public PvDbDxfBase
{
public:
    PvDbDxfVertex() : PvDbDxfBase({.name = u"PvDbDxfVertex", .dxfName = u"VERTEX"}) {}

private:
    PvStringView chooseClass(PvDbDxfFiler& filer, PvDbDxfLoader&) const override
    {
        static constexpr std::array<PvStringView, 5> kMarkers = {u"AcDbPolygonMeshVertex", u"AcDbPolyFaceMeshVertex",
                                                                 u"AcDb3dPolylineVertex", u"AcDbFaceRecord",
                                                                 u"AcDb2dVertex"};
        static constexpr std::array<std::int16_t, 5> kFlagsOfMarkers = {
            VertexFlag::IsMesh, VertexFlag::IsMesh | VertexFlag::IsFace, VertexFlag::Is3dPolyline, VertexFlag::IsFace,
            0};
        if (!isOld(filer)) {
            if (const auto marker = markerOf(filer, kMarkers))
                return vertexClassOf(kFlagsOfMarkers[*marker]);
        }
        return vertexClassOf(flagsOf(filer, !isOld(filer)).value_or(0));
    }
};

const PvDbDxfVertex kVertex;

/// Also tells the loader what the vertices that follow are, so that only those of a polyface mesh, which are of two
/// classes, need the vertex placeholder.
class PvDbDxfPolyline final : public PvDbDxfBase
{
public:
    PvDbDxfPolyline() : PvDbDxfBase({.name = u"PvDbDxfPolyline", .dxfName = u"POLYLINE"}) {}

private:
    PvStringView chooseClass(PvDbDxfFiler& filer, PvDbDxfLoader& loader) const override
    {
        static constexpr std::array<PvStringView, 4> kMarkers = {u"AcDb2dPolyline", u"AcDb3dPolyline",
                                                                 u"AcDbPolyFaceMesh", u"AcDbPolygonMesh"};
        static constexpr std::array<std::int16_t, 4> kFlagsOfMarkers = {
            0, PolylineFlag::Is3d, PolylineFlag::IsPolyFaceMesh, PolylineFlag::IsPolygonMesh};
        std::optional<std::int16_t> flags;
        if (!isOld(filer)) {
            if (const auto marker = markerOf(filer, kMarkers))
                flags = kFlagsOfMarkers[*marker];
        }
        if (!flags)
            flags = flagsOf(filer, true).value_or(0);

        const auto [polyline, vertex] = classesOf(*flags);
        const PvRxClass* vertexClass = vertex.empty() ? nullptr : pvClassDictionary().getAt(vertex);
        loader.putDxfClass(u"VERTEX", vertexClass ? vertexClass : kVertex.descriptor());
        return polyline;
    }

    static std::pair<PvStringView, PvStringView> classesOf(std::int16_t flags)
    {
        if (flags & PolylineFlag::IsPolyFaceMesh)
            return {u"AcDbPolyFaceMesh", {}};
        if (flags & PolylineFlag::IsPolygonMesh)
            return {u"AcDbPolygonMesh", u"AcDbPolygonMeshVertex"};
        if (flags & PolylineFlag::Is3d)
            return {u"AcDb3dPolyline", u"AcDb3dPolylineVertex"};
        return {u"AcDb2dPolyline", u"AcDb2dVertex"};
    }
};

class PvDbDxfInsert final : public PvDbDxfBase
{
public:
    PvDbDxfInsert() : PvDbDxfBase({.name = u"PvDbDxfInsert", .dxfName = u"INSERT"}) {}

private:
    /// Counts of columns or rows make a grid: in an old file whatever their values, in a newer one under the grid's
    /// marker, or above 1 under the plain one, where exporters that follow the format's list of groups put them.
    PvStringView chooseClass(PvDbDxfFiler& filer, PvDbDxfLoader&) const override
    {
        return PvDbMInsertBlock::isMultipleInsert(filer) ? u"AcDbMInsertBlock" : u"AcDbBlockReference";
    }
};

class PvDbDxfDimension final : public PvDbDxfBase
{
public:
    PvDbDxfDimension() : PvDbDxfBase({.name = u"PvDbDxfDimension", .dxfName = u"DIMENSION"}) {}

private:
    /// The low four bits of the flags give the kind; the others are about the block and the text.
    PvStringView chooseClass(PvDbDxfFiler& filer, PvDbDxfLoader&) const override
    {
        static constexpr std::int16_t kKindBits = 0x0F;
        static constexpr std::array<PvStringView, 7> kKinds = {
            u"AcDbRotatedDimension",   u"AcDbAlignedDimension", u"AcDb2LineAngularDimension",
            u"AcDbDiametricDimension", u"AcDbRadialDimension",  u"AcDb3PointAngularDimension",
            u"AcDbOrdinateDimension",
        };
        std::int16_t flags = 0;
        if (isOld(filer) || !filer.hasSubclass(u"AcDbDimension")) {
            flags = flagsOf(filer, false).value_or(0);
        } else {
            filer.enterSubclass(u"AcDbDimension");
            for (const int code : filer.groups()) {
                if (code == kFlags) {
                    flags = filer.readInt16();
                    break;
                }
            }
        }
        const std::size_t kind = static_cast<std::size_t>(flags & kKindBits);
        return kind < kKinds.size() ? kKinds[kind] : PvStringView();
    }
};

/// Files before R10 have lines in three dimensions of their own name.
class PvDbDxf3dLine final : public PvDbDxfBase
{
public:
    PvDbDxf3dLine() : PvDbDxfBase({.name = u"PvDbDxf3dLine", .dxfName = u"3DLINE"}) {}

private:
    PvStringView chooseClass(PvDbDxfFiler&, PvDbDxfLoader&) const override { return u"AcDbLine"; }
};

const PvDbDxfPolyline kPolyline;
const PvDbDxfInsert kInsert;
const PvDbDxfDimension kDimension;
const PvDbDxf3dLine k3dLine;

constexpr std::array<const PvDbDxfBase*, 5> kPlaceholders = {&kVertex, &kPolyline, &kInsert, &kDimension, &k3dLine};

} // namespace

PvStringView PvDbDxfBase::realClassName(PvDbDxfFiler& filer, PvDbDxfLoader& loader) const
{
    const std::uint64_t start = filer.tell();
    const PvStringView name = chooseClass(filer, loader);
    filer.seek(start);
    return name;
}

std::span<const PvDbDxfBase* const> pvDbDxfPlaceholders()
{
    return kPlaceholders;
}

const PvDbDxfBase* pvDbDxfPlaceholder(const PvRxClass* rxClass)
{
    const auto found = std::ranges::find(kPlaceholders, rxClass, &PvDbDxfBase::descriptor);
    return found == kPlaceholders.end() ? nullptr : *found;
}
