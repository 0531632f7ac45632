#include "kernel/db/entities/explode/PvGiDrawObjectForExplode.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbEllipse.h"
#include "kernel/db/entities/curves/PvDbEndlessLine.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/meshes/PvDbFace.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/polygons/PvGePlaneFit.h"
#include "kernel/geometry/polygons/PvGeTriangulation.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/runtime/PvRecursionGuard.h"

#include <cmath>
#include <utility>

namespace {

using Corners = std::array<PvGePoint3d, 4>;

template <class Line>
PvDbEntityPtr makeEndlessLine(const PvGePoint3d& base, const PvGePoint3d& through)
{
    const auto line = pvCreate<Line>();
    line->setBasePoint(base);
    line->setUnitDir(through - base);
    return line;
}

PvDbEntityPtr makeFace(const Corners& corners, std::uint8_t invisibleEdges = 0)
{
    const auto face = pvCreate<PvDbFace>();
    for (std::size_t i = 0; i < corners.size(); ++i)
        face->setVertexAt(i, corners[i]);
    face->setInvisibleEdges(invisibleEdges);
    return face;
}

PvDbEntityPtr makeSolid(const Corners& corners, const PvGeVector3d& normal)
{
    const auto solid = pvCreate<PvDbSolid>();
    solid->setNormal(normal);
    for (std::size_t i = 0; i < corners.size(); ++i)
        solid->setPointAt(i, corners[i]);
    return solid;
}

} // namespace

PvResult PvDbEntity::explodeGeometry(PvDbEntityPtrArray& pieces) const
{
    return PvGiDrawObjectForExplode().explode(*this, pieces);
}

PvResult PvGiDrawObjectForExplode::explode(const PvDbEntity& entity, PvDbEntityPtrArray& pieces, DwgVersion version)
{
    m_database = entity.database();
    m_entityId = entity.objectId();
    m_hasWarnedOfTangle = false;
    m_pieces.clear();
    m_result = PvResult::Ok;

    PvGiContextForDbDatabase drawingContext(m_database);
    setGiContext(&drawingContext);
    resetTraitsData();
    entity.setAttributes(this);
    if (!(version == DwgVersion::Current ? entity.worldDraw(*this) : entity.worldDrawForVersion(*this, version)))
        entity.viewportDraw(*this);
    setGiContext(nullptr);

    if (m_result != PvResult::Ok)
        return m_result;
    if (m_pieces.empty())
        return PvResult::CanNotExplodeEntity;
    pieces.append(std::exchange(m_pieces, {}));
    return PvResult::Ok;
}

void PvGiDrawObjectForExplode::draw(const PvGiDrawable& drawable)
{
    const PvRecursionGuard guard("explode drawable", &drawable);
    if (!guard) {
        m_result = PvResult::EntityReferencesItself;
        return;
    }
    const PvGiTraitsScope restored(*this);
    if (!drawable.setAttributes(this).has(PvGiAttribute::Invisible) && !drawable.worldDraw(*this))
        drawable.viewportDraw(*this);
}

void PvGiDrawObjectForExplodeBlockRefGeometry::draw(const PvGiDrawable& drawable)
{
    if (const auto* entity = pvCast<PvDbEntity>(&drawable))
        addCopyOf(*entity);
    else
        PvGiDrawObjectForExplode::draw(drawable);
}

void PvGiDrawObjectForExplode::pushModelTransform(const PvGeMatrix3d& transform)
{
    m_transforms.push_back(getModelToWorldTransform() * transform);
}

PvGeMatrix3d PvGiDrawObjectForExplode::getModelToWorldTransform() const
{
    return m_transforms.empty() ? PvGeMatrix3d() : m_transforms.back();
}

void PvGiDrawObjectForExplode::addEntity(const PvDbEntityPtr& entity)
{
    entity->setDatabase(m_database);
    entity->setColor(trueColor());
    entity->setTransparency(transparency());
    entity->setLayer(PvDbObjectId(layer()), true, true);
    entity->setLinetype(PvDbObjectId(lineType()));
    entity->setLinetypeScale(lineTypeScale());
    entity->setLineWeight(lineWeight());
    entity->setPlotStyleName(plotStyleNameType(), plotStyleNameId());
    entity->setMaterial(material());
    entity->setMaterialMapper(mapper());
    if (thickness() != 0)
        entity->setThickness(thickness());

    if (m_transforms.empty())
        m_pieces.push_back(entity);
    else
        addCopyOf(*entity);
}

void PvGiDrawObjectForExplode::addCopyOf(const PvDbEntity& entity)
{
    if (const PvResult result = pvDbAppendTransformed(entity, getModelToWorldTransform(), m_pieces);
        result != PvResult::Ok)
        m_result = result;
}

// Lines

void PvGiDrawObjectForExplode::polyline(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, PvGiMarker)
{
    const bool hasNormal = normal && !normal->isZeroLength();
    if (points.size() == 1) {
        const auto point = pvCreate<PvDbPoint>();
        point->setPosition(points[0]);
        addEntity(point);
    } else if (points.size() == 2 || (hasNormal && thickness() != 0)) {
        // A polyline in space has no thickness.
        for (std::size_t i = 1; i < points.size(); ++i) {
            const auto line = pvCreate<PvDbLine>(points[i - 1], points[i]);
            line->setNormal(hasNormal ? *normal : PvGeVector3d::kZAxis);
            addEntity(line);
        }
    } else if (!points.empty()) {
        const auto path = pvCreate<PvDb3dPolyline>();
        const bool isClosed = points.size() > 3 && points.front() == points.back();
        for (const PvGePoint3d& point : points.first(points.size() - isClosed))
            path->appendVertexAt(point);
        path->setClosed(isClosed);
        addEntity(path);
    }
}

void PvGiDrawObjectForExplode::pline(const PvGiPolyline& polyline, std::size_t firstSegment, std::size_t segmentCount)
{
    const auto path = pvCreate<PvDbPolyline>();
    const std::size_t total = polyline.segmentCount();
    if (firstSegment == 0 && (segmentCount == 0 || segmentCount >= total)) {
        path->setFrom(polyline);
    } else if (firstSegment < total) {
        const std::size_t end = segmentCount == 0 ? total : std::min(total, firstSegment + segmentCount);
        for (std::size_t i = firstSegment; i < end; ++i) {
            const PvGiPolyline::Widths widths = polyline.widthsAt(i);
            path->addVertexAt(i, polyline.pointAt(i), polyline.bulgeAt(i), widths.start, widths.end);
        }
        path->addVertexAt(end, polyline.segmentEnd(end - 1));
        path->setNormal(polyline.normal());
        path->setElevation(polyline.elevation());
        path->setThickness(polyline.thickness());
    }
    if (path->numVerts() > 0)
        addEntity(path);
}

void PvGiDrawObjectForExplode::worldLine(const PvGePoint3d& start, const PvGePoint3d& end)
{
    PvArray<PvGeMatrix3d> transforms = std::exchange(m_transforms, {});
    addEntity(pvCreate<PvDbLine>(start, end));
    m_transforms = std::move(transforms);
}

void PvGiDrawObjectForExplode::xline(const PvGePoint3d& first, const PvGePoint3d& second)
{
    if (first != second)
        addEntity(makeEndlessLine<PvDbXline>(first, second));
}

void PvGiDrawObjectForExplode::ray(const PvGePoint3d& base, const PvGePoint3d& through)
{
    if (base != through)
        addEntity(makeEndlessLine<PvDbRay>(base, through));
}

// Curves

void PvGiDrawObjectForExplode::circle(const PvGePoint3d& center, double radius, const PvGeVector3d& normal)
{
    const auto circle = pvCreate<PvDbCircle>();
    circle->setNormal(normal);
    circle->setCenter(center);
    circle->setRadius(std::abs(radius));
    addEntity(circle);
}

void PvGiDrawObjectForExplode::circle(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third)
{
    if (const auto arc = PvGeCircArc3d::throughPoints(first, second, third))
        circle(arc->center(), arc->radius(), arc->normal());
    else
        polyline(std::array{first, second, third}, nullptr, kPvGiNoMarker);
}

void PvGiDrawObjectForExplode::circularArc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                           const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type)
{
    const PvGeCircArc3d arc(center, normal, startVector, radius, std::min(sweepAngle, 0.0), std::max(sweepAngle, 0.0));
    addEntity(pvCreate<PvDbArc>(arc));
    closeArc(arc.startPoint(), center, arc.endPoint(), type);
}

void PvGiDrawObjectForExplode::circularArc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                           PvGiArcType type)
{
    const auto arc = PvGeCircArc3d::throughPoints(start, through, end);
    if (!arc)
        return polyline(std::array{start, through, end}, nullptr, kPvGiNoMarker);
    addEntity(pvCreate<PvDbArc>(*arc));
    closeArc(start, arc->center(), end, type);
}

void PvGiDrawObjectForExplode::ellipArc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d>, PvGiArcType type)
{
    if (const auto ellipse = pvCreate<PvDbEllipse>(); ellipse->setGeometry(arc) == PvResult::Ok) {
        addEntity(ellipse);
    } else {
        // Flattened to a line, along which it may turn back.
        PvArray<PvGePoint3d> points;
        arc.appendSamplePoints(arc.startAng(), arc.endAng(), 0.0, points);
        polyline(points, nullptr, kPvGiNoMarker);
    }
    closeArc(arc.startPoint(), arc.center(), arc.endPoint(), type);
}

void PvGiDrawObjectForExplode::closeArc(const PvGePoint3d& start, const PvGePoint3d& center, const PvGePoint3d& end,
                                        PvGiArcType type)
{
    if (type == PvGiArcType::Sector)
        polyline(std::array{end, center, start}, nullptr, kPvGiNoMarker);
    else if (type == PvGiArcType::Chord)
        polyline(std::array{end, start}, nullptr, kPvGiNoMarker);
}

void PvGiDrawObjectForExplode::nurbs(const PvGeNurbCurve3d& curve)
{
    const auto spline = pvCreate<PvDbSpline>();
    spline->setGeometry(curve);
    addEntity(spline);
}

// Areas

void PvGiDrawObjectForExplode::polygon(std::span<const PvGePoint3d> points)
{
    PvArray<PvGePoint3d> ring(points);
    if (fillType() == PvGiFillType::Always && !pvComputePolygonNormal(ring).isZeroLength())
        return addFacets({&ring, 1}, true);
    if (ring.size() > 2 && ring.front() != ring.back())
        ring.push_back(points.front());
    polyline(ring, nullptr, kPvGiNoMarker);
}

void PvGiDrawObjectForExplode::mesh(const PvGiMesh& mesh)
{
    const auto rows = static_cast<std::size_t>(std::max(mesh.rows, 0));
    const auto columns = static_cast<std::size_t>(std::max(mesh.columns, 0));
    if (rows * columns > mesh.vertices.size())
        throw PvError(PvResult::InvalidInput);
    const auto at = [&](std::size_t row, std::size_t column) { return mesh.vertices[row * columns + column]; };
    for (std::size_t r = 1; r < rows; ++r) {
        for (std::size_t c = 1; c < columns; ++c)
            addEntity(makeFace({at(r - 1, c - 1), at(r - 1, c), at(r, c), at(r, c - 1)}));
    }
}

void PvGiDrawObjectForExplode::shell(const PvGiShell& shell)
{
    const PvArray<PvGePoint3d> vertices(shell.vertices);
    const PvArray<std::int32_t> list(shell.faceList);
    PvArray<PvArray<PvGePoint3d>> rings;
    for (std::size_t i = 0; i < list.size();) {
        PvArray<PvGePoint3d>& ring = rings.emplace_back();
        for (std::int64_t count = std::abs(std::int64_t{list[i++]}); count > 0; --count)
            ring.push_back(vertices[list[i++]]);
        const bool holeFollows = i < list.size() && list[i] < 0;
        if (!holeFollows)
            addFacets(std::exchange(rings, {}), fillType() == PvGiFillType::Always);
    }
}

void PvGiDrawObjectForExplode::addFacets(std::span<const PvArray<PvGePoint3d>> rings, bool asSolids)
{
    const PvArray<PvGePoint3d>& outline = rings.front();
    if (!asSolids && rings.size() == 1 && (outline.size() == 3 || outline.size() == 4))
        return addEntity(makeFace({outline[0], outline[1], outline[2], outline.back()}));
    const PvGeVector3d normal = -pvComputePolygonNormal(outline);
    if (normal.isZeroLength())
        return;

    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(normal);
    PvArray<PvGeRing> flat;
    for (const PvArray<PvGePoint3d>& ring : rings) {
        PvGeRing& projected = flat.emplace_back();
        for (const PvGePoint3d& point : ring)
            projected.push_back((toPlane * point).convert2d());
    }

    const PvGeTriangulation cut = pvgeTriangulateRings(flat);
    if (!cut.isComplete && m_database && !std::exchange(m_hasWarnedOfTangle, true))
        m_database->warning(
            pvFormat(u"A face of %ls crosses itself too often to be filled", pvDbObjectIdName(m_entityId)));
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(normal);
    const double elevation = (toPlane * outline.front()).z;
    for (const PvGeTriangle& triangle : cut.triangles) {
        const auto corner = [&](int i) { return toWorld * PvGePoint3d(cut.points[triangle.corners[i]], elevation); };
        const Corners corners{corner(0), corner(1), corner(2), corner(2)};
        // The third edge of a face with three corners has no length.
        const auto [first, second, third] = triangle.onBoundary;
        const std::uint8_t inner = (first ? 0 : 0b0001) | (second ? 0 : 0b0010) | (third ? 0 : 0b1000);
        addEntity(asSolids ? makeSolid(corners, normal) : makeFace(corners, inner));
    }
}

// Texts

namespace {

constexpr char16_t kPercent = u'%';
/// What a single-line text reads as one percent sign.
constexpr PvStringView kPercentSignCode = u"%%%";
/// The name of a style made for the fonts of an exploded text, numbered on from 1 until it is new.
constexpr PvStringView kMadeStyleName = u"MTextExplode";

PvStringView withoutTrailingBlanks(PvStringView text)
{
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.substr(0, end);
}

/// The angle of the direction in the plane of the normal.
double rotationIn(const PvGeVector3d& normal, const PvGeVector3d& direction)
{
    const PvGeVector3d inPlane = PvGeMatrix3d::worldToPlane(normal) * direction;
    return std::atan2(inPlane.y, inPlane.x);
}

bool hasFontsOf(const PvDbTextStyleTableRecord& record, const PvGiTextStyle& drawn)
{
    return !record.isShapeFile() && PvNoCaseEqual()(record.fileName(), drawn.fileName()) &&
           PvNoCaseEqual()(record.bigFontFileName(), drawn.bigFontFileName()) &&
           PvNoCaseEqual()(record.font().typeface, drawn.descriptor().typeface) &&
           record.font().isBold() == drawn.descriptor().isBold() &&
           record.font().isItalic() == drawn.descriptor().isItalic();
}

} // namespace

PvString pvDbSingleLineOfRawText(PvStringView text)
{
    PvString result;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != kPercent) {
            result += text[at++];
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] == kPercent)
            ++end;
        // Two percent signs begin a code, and so may one at either end of the text with what it is joined to.
        const bool mayBeginCode = end - at > 1 || at == 0 || end == text.size();
        for (; at < end; ++at)
            result += mayBeginCode ? kPercentSignCode : PvStringView(&kPercent, 1);
    }
    return result;
}

void PvGiDrawObjectForExplode::text(const PvGePoint3d& position, const PvGeVector3d& normal,
                                    const PvGeVector3d& direction, PvStringView characters, bool raw,
                                    const PvGiTextStyle& style)
{
    const PvStringView shown = withoutTrailingBlanks(characters);
    if (shown.empty())
        return;
    PvString string = raw ? pvDbSingleLineOfRawText(shown) : PvString(shown);
    if (style.isUnderlined())
        string = PvString(u"%%U") + string;
    if (style.isOverlined())
        string = PvString(u"%%O") + string;

    const auto text = pvCreate<PvDbText>();
    text->setDatabase(database());
    text->setTextStyle(styleFor(style));
    text->setNormal(normal);
    text->setPosition(position);
    text->setRotation(rotationIn(normal, direction));
    text->setHeight(style.textSize());
    text->setWidthFactor(style.xScale());
    text->setOblique(style.obliquingAngle());
    text->setMirroredInX(style.isBackward());
    text->setMirroredInY(style.isUpsideDown());
    text->setTextString(std::move(string));
    addEntity(text);
}

PvDbObjectId PvGiDrawObjectForExplode::styleFor(const PvGiTextStyle& drawn)
{
    if (!database())
        return {};
    const auto table = database()->getTextStyleTableId().openObject<PvDbTextStyleTable>(PvDbOpenMode::Write);
    if (!table)
        return {};
    for (PvDbSymbolTableIterator next(*table); !next.done(); next.step()) {
        const auto record = pvCast<PvDbTextStyleTableRecord>(next.getRecord());
        // One that sets a text down, as a vertical style of a font with a vertical form does, for one drawn down.
        if (record && hasFontsOf(*record, drawn) &&
            PvDbText::readsDownwards(record->giStyle()) == PvDbText::readsDownwards(drawn))
            return record->objectId();
    }
    PvString name(kMadeStyleName);
    for (int number = 1; table->has(name); ++number)
        name = PvString(kMadeStyleName) + PvString::fromUtf8(std::to_string(number));
    const auto made = pvCreate<PvDbTextStyleTableRecord>();
    made->setName(name);
    made->setFileName(drawn.fileName());
    made->setBigFontFileName(drawn.bigFontFileName());
    made->setIsVertical(drawn.isVertical());
    const PvTtfDescriptor& font = drawn.descriptor();
    if (!font.typeface.isEmpty())
        made->setFont(font.typeface, font.isBold(), font.isItalic(), font.charset(), font.pitchAndFamily());
    return table->add(made.get());
}

// Entities made of entities

PvResult pvDbAppendTransformed(const PvDbEntity& entity, const PvGeMatrix3d& matrix, PvDbEntityPtrArray& result)
{
    PvDbEntityPtr copy;
    if (entity.getTransformedCopy(matrix, copy) == PvResult::Ok) {
        result.push_back(std::move(copy));
        return PvResult::Ok;
    }

    const auto* reference = pvCast<PvDbBlockReference>(&entity);
    const PvRecursionGuard guard("explode block", reference ? reference->blockTableRecord().stub() : nullptr);
    if (!guard)
        return PvResult::EntityReferencesItself;
    PvDbEntityPtrArray pieces;
    if (entity.explode(pieces) != PvResult::Ok)
        return PvResult::CanNotExplodeEntity;
    for (const PvDbEntityPtr& piece : pieces) {
        if (const PvResult status = pvDbAppendTransformed(*piece, matrix, result); status != PvResult::Ok)
            return status;
    }
    return PvResult::Ok;
}

PvDbObject::Replacement pvDbDecomposeByExplode(const PvDbEntity& entity, DwgVersion version)
{
    PvGiDrawObjectForExplode sink;
    return pvDbDecomposeByExplode(entity, version, sink);
}

PvDbObject::Replacement pvDbDecomposeByExplode(const PvDbEntity& entity, DwgVersion version,
                                               PvGiDrawObjectForExplode& sink)
{
    PvDbEntityPtrArray pieces;
    const PvResult result = sink.explode(entity, pieces, version);
    if (result == PvResult::CanNotExplodeEntity)
        return {};
    if (result != PvResult::Ok)
        throw PvError_WithId(result, entity.objectId(), entity.rxClass()->name());
    if (pieces.size() == 1)
        return {.object = pieces.front()};

    const auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(u"*X");
    entity.database()->getBlockTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(block.get());
    for (const PvDbEntityPtr& piece : pieces)
        block->appendEntity(piece);

    const auto reference = pvCreate<PvDbBlockReference>();
    reference->copyPropertiesFrom(entity);
    reference->setBlockTableRecord(block->objectId());
    return {.object = reference};
}
