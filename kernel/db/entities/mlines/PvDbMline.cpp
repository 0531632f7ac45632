#include "kernel/db/entities/mlines/PvDbMline.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/entities/explode/PvGiDrawObjectForExplode.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/io/dxf/DxfLoadResolver.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/mlinestyles/PvDbMlineStyle.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

#include <algorithm>
#include <cmath>

PV_DEFINE_CLASS(PvDbMline, .name = u"AcDbMline", .dxfName = u"MLINE", .appName = kCoreAppName, .dwgType = 47,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbMline";
/// The sine of a joint angle below which the angle counts as zero; the parameters then use the fixed sine.
constexpr double kTinySine = 1e-10;
constexpr double kFixedSine = 0.001;
/// The digits that DXF gives the vertex geometry and the element parameters.
constexpr int kGeometryPrecision = 16;
/// The fewest bits of one DWG vertex: three triples, without its element parameters.
constexpr int kMinVertexBits = 3 * PvMinBits::Point3d;
/// Of one element's parameters: two empty counts.
constexpr int kMinElementBits = 2 * PvMinBits::Int;

using Vertex = PvDbMline::Vertex;

PvGeVector3d unitOrZero(const PvGeVector3d& vector)
{
    PvGeVector3d unit = vector;
    return unit.tryNormalize() ? unit : PvGeVector3d();
}

/// The segment directions, with those of zero-length segments taken from the next non-zero one.
void computeDirections(std::span<Vertex> vertices, bool closed)
{
    const std::size_t last = vertices.size() - 1;
    for (std::size_t i = 0; i < last; ++i)
        vertices[i].direction = unitOrZero(vertices[i + 1].position - vertices[i].position);
    vertices[last].direction =
        closed ? unitOrZero(vertices[0].position - vertices[last].position) : vertices[last - 1].direction;

    PvGeVector3d fill = vertices[last].direction;
    if (fill.isZeroLength()) {
        const auto nonZero =
            std::ranges::find_if(vertices, [](const Vertex& v) { return !v.direction.isZeroLength(); });
        if (nonZero == vertices.end()) {
            for (Vertex& vertex : vertices)
                vertex.direction = PvGeVector3d::kXAxis;
            return;
        }
        fill = nonZero->direction;
    }
    for (std::size_t i = vertices.size(); i-- > 0;) {
        if (vertices[i].direction.isZeroLength())
            vertices[i].direction = fill;
        else
            fill = vertices[i].direction;
    }
}

/// The unit vector that bisects the joint of an incoming and an outgoing direction, to the left of the outgoing one.
/// Directions that run along the normal have no such vector; any one in the plane stands in, so that the multiline
/// still closes and draws.
PvGeVector3d jointMiter(const PvGeVector3d& in, const PvGeVector3d& out, const PvGeVector3d& normal)
{
    PvGeVector3d miter = in - out;
    if (miter.isZeroLength()) {
        miter = out.crossProduct(-normal);
    } else {
        const PvGeVector3d side = out.crossProduct(miter);
        const bool toTheLeft = side.isZeroLength() ? out.dotProduct(miter) < 0 : side.dotProduct(normal) > 0;
        if (!toTheLeft)
            miter.negate();
    }
    if (miter.tryNormalize())
        return miter;
    return unitOrZero(normal.perpVector());
}

PvGeVector3d rotatedAbout(PvGeVector3d vector, double angle, const PvGeVector3d& axis)
{
    return unitOrZero(vector.rotateBy(angle, axis));
}

/// A vertex whose miter moves loses the parameters that were measured along the old one.
void setMiter(Vertex& vertex, const PvGeVector3d& miter)
{
    if (!vertex.elementParams.empty() && !vertex.miter.isEqualTo(miter))
        vertex.elementParams.clear();
    vertex.miter = miter;
}

void computeMiters(std::span<Vertex> vertices, bool closed, const PvGeVector3d& normal, const PvDbMlineStyle& style)
{
    const std::size_t last = vertices.size() - 1;
    for (std::size_t i = 1; i < last; ++i)
        setMiter(vertices[i], jointMiter(vertices[i - 1].direction, vertices[i].direction, normal));
    if (closed) {
        setMiter(vertices[0], jointMiter(vertices[last].direction, vertices[0].direction, normal));
        setMiter(vertices[last], jointMiter(vertices[last - 1].direction, vertices[last].direction, normal));
    } else {
        setMiter(vertices[0], rotatedAbout(vertices[0].direction, style.startAngle(), normal));
        setMiter(vertices[last], rotatedAbout(vertices[last].direction, style.endAngle(), normal));
    }
}

/// Each element continuous, at its offset from the justified line, measured along the miter.
void fillMissingParams(std::span<Vertex> vertices, const PvDbMlineStyle& style, double justificationOffset,
                       double scale)
{
    for (Vertex& vertex : vertices) {
        if (!vertex.elementParams.empty())
            continue;
        double sine = vertex.direction.crossProduct(vertex.miter).length();
        if (sine <= kTinySine)
            sine = sine > 0 ? kFixedSine : -kFixedSine;
        for (const PvDbMlineStyle::Element& element : style.elements()) {
            const double distance = (element.offset - justificationOffset) / sine * scale;
            vertex.elementParams.push_back({.fillParams = {}, .segParams = {distance, 0.0}});
        }
    }
}

PvDbObjectId defaultStyleOf(PvDbDatabase& database)
{
    const auto styles = database.getMLStyleDictionaryId(true).safeOpenObject<PvDbDictionary>();
    if (const PvDbObjectId standard = styles->getAt(PvDbMlineStyle::kStandardName))
        return standard;
    const PvArray<PvDbDictionary::Entry> entries = styles->entries(PvDbDictionary::Order::ByInsertion);
    if (entries.empty())
        throw PvError(PvResult::InvalidDrawing);
    return entries.front().id;
}

/// The values of a count group: the groups of `code` that follow it, at most `count` of them. A list that is cut
/// short ends at the first group of another code, which is left for the caller's loop.
PvArray<double> readParamValues(PvDbDxfFiler& filer, int code)
{
    const std::size_t count = filer.readCount();
    PvArray<double> values;
    values.reserve(count);
    while (values.size() < count && filer.nextIs(code))
        values.push_back(filer.readDouble());
    return values;
}

PvArray<double> readDwgParams(PvDbDwgFiler& filer)
{
    PvArray<double> values(filer.readShortCount(PvMinBits::Double));
    for (double& value : values)
        value = filer.readDouble();
    return values;
}

void writeDwgParams(PvDbDwgFiler& filer, std::span<const double> values)
{
    filer.writeShortCount(values.size());
    for (const double value : values)
        filer.writeDouble(value);
}

} // namespace

// Data

void PvDbMline::setScale(double scale)
{
    checkWriteAccess();
    m_scale = scale;
    for (Vertex& vertex : m_vertices)
        vertex.elementParams.clear();
}

void PvDbMline::setJustification(Justification justification)
{
    checkWriteAccess();
    m_justification = justification;
    resetJustificationOffset();
    for (Vertex& vertex : m_vertices)
        vertex.elementParams.clear();
}

void PvDbMline::setNormal(const PvGeVector3d& normal)
{
    checkWriteAccess();
    m_normal = normal;
}

void PvDbMline::setFlags(PvFlags<Flag> flags)
{
    checkWriteAccess();
    m_flags = flags;
}

void PvDbMline::appendVertex(const PvGePoint3d& position)
{
    checkWriteAccess();
    m_vertices.push_back({.position = position, .direction = {}, .miter = {}, .elementParams = {}});
}

void PvDbMline::setVertices(PvArray<Vertex> vertices)
{
    checkWriteAccess();
    m_vertices = std::move(vertices);
}

void PvDbMline::setStyle(PvDbObjectId styleId)
{
    checkWriteAccess();
    m_styleId = styleId;
    resetJustificationOffset();
    if (const auto style = m_styleId.openObject<PvDbMlineStyle>())
        m_numElements = static_cast<std::uint8_t>(style->elements().size());
    for (Vertex& vertex : m_vertices)
        vertex.elementParams.clear();
}

void PvDbMline::setDefaultStyle()
{
    checkWriteAccess();
    if (!database())
        throw PvError(PvResult::NoDatabase);
    m_styleId = defaultStyleOf(*database());
}

void PvDbMline::doApplyDatabaseDefaults(PvDbDatabase& database)
{
    const PvDbHeader& header = database.header();
    m_styleId = header.getCMLSTYLE();
    m_justification = static_cast<Justification>(header.getCMLJUST());
    m_scale = header.getCMLSCALE();
    resetJustificationOffset();
}

// Geometry

double PvDbMline::justificationOffsetFor(const PvDbMlineStyle& style) const
{
    const std::span<const PvDbMlineStyle::Element> elements = style.elements();
    if (elements.empty())
        return 0.0;
    const auto [smallest, largest] = std::ranges::minmax(elements, {}, &PvDbMlineStyle::Element::offset);
    switch (m_justification) {
    case Justification::Top: return largest.offset;
    case Justification::Bottom: return smallest.offset;
    default: return 0.0;
    }
}

double PvDbMline::justificationOffset() const
{
    checkReadAccess();
    if (m_justificationOffset != kNotComputed)
        return m_justificationOffset;
    PvDbObjectId styleId = m_styleId;
    if (styleId.isNull() && database())
        styleId = defaultStyleOf(*database());
    const auto style = styleId.openObject<PvDbMlineStyle>();
    return style ? justificationOffsetFor(*style) : 0.0;
}

PvArray<Vertex> PvDbMline::computedVertices(const PvDbMlineStyle& style, std::size_t elementCount) const
{
    PvArray<Vertex> vertices = m_vertices;
    if (elementCount != m_numElements) {
        for (Vertex& vertex : vertices)
            vertex.elementParams.clear();
    }
    if (vertices.empty())
        return vertices;
    if (vertices.size() == 1) {
        vertices[0].direction = PvGeVector3d::kYAxis;
        setMiter(vertices[0], -PvGeVector3d::kYAxis);
    } else {
        computeDirections(vertices, isClosed());
        computeMiters(vertices, isClosed(), m_normal, style);
    }
    fillMissingParams(vertices, style, justificationOffsetFor(style), m_scale);
    return vertices;
}

void PvDbMline::updateGeometry()
{
    checkWriteAccess();
    if (m_styleId.isNull()) {
        setDefaultStyle();
        resetJustificationOffset();
    }
    const auto style = m_styleId.openObject<PvDbMlineStyle>();
    if (!style)
        return;
    const std::size_t elementCount = style->elements().size();
    m_vertices = computedVertices(*style, elementCount);
    m_numElements = static_cast<std::uint8_t>(elementCount);
    m_justificationOffset = justificationOffsetFor(*style);
    if (m_vertices.size() >= 2)
        m_basePoint = m_vertices.front().position;
}

bool PvDbMline::needsGeometryOnClose() const
{
    const PvDbDatabase* drawing = database();
    return isModifiedGraphics() && !isErased() && !isCloned() && !isUndoing() &&
           !(drawing && drawing->isDatabaseLoading());
}

void PvDbMline::doClose()
{
    PvDbEntity::doClose();
    if (needsGeometryOnClose())
        updateGeometry();
}

PvResult PvDbMline::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (!matrix.isUniScaledOrtho())
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    if (needsGeometryOnClose())
        updateGeometry();
    checkWriteAccess();
    m_basePoint.transformBy(matrix);
    m_normal = unitOrZero(matrix * m_normal);
    const double factor = matrix.det() < 0 ? -matrix.scale() : matrix.scale();
    m_scale *= factor;
    for (Vertex& vertex : m_vertices) {
        vertex.position.transformBy(matrix);
        vertex.direction = unitOrZero(matrix * vertex.direction);
        vertex.miter = unitOrZero(matrix * vertex.miter);
        for (ElementParams& params : vertex.elementParams) {
            for (double& value : params.segParams)
                value *= factor;
            for (double& value : params.fillParams)
                value *= factor;
        }
    }
    xDataTransformBy(matrix);
    return PvResult::Ok;
}

PvResult PvDbMline::doExplode(PvDbEntityPtrArray& pieces) const
{
    return PvGiDrawObjectForExplode().explode(*this, pieces);
}

PvDbObject::Replacement PvDbMline::replacementForSave(const PvDbConversion& to)
{
    if (to.version <= DwgVersion::R12)
        return pvDbDecomposeByExplode(*this, to.version);
    return {};
}

// Audit

void PvDbMline::reportMissingStyle(PvDbAuditInfo& info) const
{
    info.reportRepaired(pvDbObjectName(this), pvFormatMessage(PvMessage::MLineStyleId, pvDbObjectIdName(m_styleId)),
                        pvFormatMessage(PvMessage::Invalid), PvDbMlineStyle::kStandardName);
}

void PvDbMline::doAudit(PvDbAuditInfo& info)
{
    PvDbEntity::doAudit(info);
    constexpr int kLastJustification = static_cast<int>(Justification::Bottom);
    if (static_cast<int>(m_justification) > kLastJustification &&
        info.report(this, pvFormatMessage(PvMessage::Justification, static_cast<int>(m_justification)),
                    pvFormatMessage(PvMessage::NotInIntegerRange, 0, kLastJustification),
                    pvFormatMessage(PvMessage::SetToInteger, 0))) {
        checkWriteAccess();
        m_justification = Justification::Top;
        resetJustificationOffset();
    }
    auto style = m_styleId.openObject<PvDbMlineStyle>();
    if (!style && info.report(this, pvFormatMessage(PvMessage::MLineStyleId, pvDbObjectIdName(m_styleId)),
                              pvFormatMessage(PvMessage::Invalid), PvDbMlineStyle::kStandardName)) {
        setDefaultStyle();
        resetJustificationOffset();
        style = m_styleId.openObject<PvDbMlineStyle>();
    }
    if (!style || style->elements().size() == m_numElements)
        return;
    const int count = static_cast<int>(style->elements().size());
    if (info.report(this, pvFormatMessage(PvMessage::TheNumberOfElementsInMLineStyle, static_cast<int>(m_numElements)),
                    pvFormatMessage(PvMessage::Invalid), pvFormatMessage(PvMessage::SetToInteger, count))) {
        checkWriteAccess();
        m_numElements = static_cast<std::uint8_t>(count);
        for (Vertex& vertex : m_vertices)
            vertex.elementParams.clear();
        updateGeometry();
    }
}

// Filing

PvFlags<PvDbMline::Flag> PvDbMline::flagsToWrite() const
{
    const auto kept = m_flags & PvFlags<Flag>{Flag::Closed, Flag::SuppressStartCaps, Flag::SuppressEndCaps};
    return m_vertices.empty() ? kept : kept | Flag::HasVertices;
}

void PvDbMline::readDwgFields(PvDbDwgFiler& filer)
{
    checkWriteAccess();
    PvDbEntity::readDwgFields(filer);
    m_scale = filer.readDouble();
    m_justification = static_cast<Justification>(filer.readUInt8());
    m_basePoint = filer.readPoint3d();
    const PvGeVector3d normal = filer.readNormal();
    m_normal = filer.isFileFiler() ? pvDbValidateNormal(normal, filer) : normal;
    m_flags = PvFlags<Flag>::fromBits(filer.readUInt16());
    m_numElements = filer.readUInt8();
    m_vertices.assign(filer.readCount(kMinVertexBits + m_numElements * kMinElementBits), {});
    for (Vertex& vertex : m_vertices) {
        vertex.position = filer.readPoint3d();
        vertex.direction = filer.readVector3d();
        vertex.miter = filer.readVector3d();
        vertex.elementParams.resize(m_numElements);
        for (ElementParams& params : vertex.elementParams) {
            params.segParams = readDwgParams(filer);
            params.fillParams = readDwgParams(filer);
        }
    }
    m_styleId = filer.readHardPointerId();
    if (m_styleId.isNull() && database()) {
        if (filer.isFileFiler() && filer.auditInfo())
            reportMissingStyle(*filer.auditInfo());
        setDefaultStyle();
    }
    resetJustificationOffset();
}

void PvDbMline::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writeDouble(m_scale);
    filer.writeUInt8(static_cast<std::uint8_t>(m_justification));
    filer.writePoint3d(m_basePoint);
    filer.writeNormal(m_normal);
    filer.writeUInt16(flagsToWrite().bits());
    filer.writeUInt8(m_numElements);
    filer.writeCount(m_vertices.size());
    for (const Vertex& vertex : m_vertices) {
        filer.writePoint3d(vertex.position);
        filer.writeVector3d(vertex.direction);
        filer.writeVector3d(vertex.miter);
        // The format has exactly as many entries as elements: missing ones are written empty.
        for (std::size_t k = 0; k < m_numElements; ++k) {
            const ElementParams params = k < vertex.elementParams.size() ? vertex.elementParams[k] : ElementParams();
            writeDwgParams(filer, params.segParams);
            writeDwgParams(filer, params.fillParams);
        }
    }
    filer.writeHardPointerId(m_styleId);
}

void PvDbMline::readDxfFields(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    PvDbEntity::readDxfFields(filer);
    if (!filer.enterSubclass(kSubclass))
        return;
    m_vertices.clear();
    PvGeVector3d normal = m_normal;
    for (const int code : filer.groups()) {
        switch (code) {
        case 10: m_basePoint = filer.readPoint3d(); break;
        case 11:
            m_vertices.push_back({.position = filer.readPoint3d(), .direction = {}, .miter = {}, .elementParams = {}});
            m_vertices.back().elementParams.reserve(m_numElements);
            break;
        case 12:
            if (!m_vertices.empty())
                m_vertices.back().direction = filer.readVector3d();
            break;
        case 13:
            if (!m_vertices.empty())
                m_vertices.back().miter = filer.readVector3d();
            break;
        case 40: m_scale = filer.readDouble(); break;
        case 70: m_justification = static_cast<Justification>(filer.readUInt8()); break;
        case 71: m_flags = PvFlags<Flag>::fromBits(filer.readUInt16()); break;
        case 72: m_vertices.reserve(filer.readCount()); break;
        case 73: m_numElements = filer.readUInt8(); break;
        case 74:
            if (!m_vertices.empty())
                m_vertices.back().elementParams.push_back({.fillParams = {}, .segParams = readParamValues(filer, 41)});
            break;
        case 75:
            if (!m_vertices.empty() && !m_vertices.back().elementParams.empty())
                m_vertices.back().elementParams.back().fillParams = readParamValues(filer, 42);
            break;
        case 210: normal = filer.readVector3d(); break;
        case 340: m_styleId = filer.readObjectId(); break;
        default: break;
        }
    }
    m_normal = pvDbValidateNormal(normal, filer);
    if (m_styleId.isNull()) {
        pvDbAddDxfLoadResolver(filer, *this, [](PvDbMline& mline) {
            mline.setDefaultStyle();
            if (const auto style = mline.m_styleId.openObject<PvDbMlineStyle>())
                mline.m_numElements = static_cast<std::uint8_t>(style->elements().size());
            mline.resetJustificationOffset();
        });
        if (filer.auditInfo())
            reportMissingStyle(*filer.auditInfo());
    }
    resetJustificationOffset();
}

void PvDbMline::writeDxfFields(PvDbDxfFiler& filer) const
{
    if (filer.version() < DwgVersion::R13)
        return;
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    const auto style = m_styleId.openObject<PvDbMlineStyle>();
    if (!style)
        throw PvError(PvResult::MLineStyleIsInvalid);
    filer.writeString(2, style->name());
    filer.writeObjectId(340, m_styleId);
    filer.writeDouble(40, m_scale);
    filer.writeUInt8(70, static_cast<std::uint8_t>(m_justification));
    filer.writeUInt16(71, flagsToWrite().bits());
    filer.writeInt32(72, static_cast<std::int32_t>(m_vertices.size()));
    filer.writeUInt8(73, m_numElements);
    filer.writePoint3d(10, m_basePoint, kGeometryPrecision);
    if (!m_normal.isZeroLength())
        filer.writeVector3d(210, m_normal);
    for (const Vertex& vertex : m_vertices) {
        filer.writePoint3d(11, vertex.position, kGeometryPrecision);
        filer.writePoint3d(12, PvGePoint3d::kOrigin + vertex.direction, kGeometryPrecision);
        filer.writePoint3d(13, PvGePoint3d::kOrigin + vertex.miter, kGeometryPrecision);
        for (const ElementParams& params : vertex.elementParams) {
            filer.writeInt16(74, static_cast<std::int16_t>(params.segParams.size()));
            for (const double value : params.segParams)
                filer.writeDouble(41, value, kGeometryPrecision);
            filer.writeInt16(75, static_cast<std::int16_t>(params.fillParams.size()));
            for (const double value : params.fillParams)
                filer.writeDouble(42, value);
        }
    }
}
