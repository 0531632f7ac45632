// How a leader follows the note that it points from: attaching it, and moving the leader's end to where the note is.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbLeaderObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/entities/dimensions/PvDbFcf.h"
#include "kernel/db/entities/dimensions/PvDbLeader.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/variables/PvDbDimVars.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/runtime/PvError.h"

#include <cmath>

namespace {

using Attachment = PvDbMText::Attachment;

constexpr double kZeroScale = 1e-10;

/// The column of an attachment point: 0 left, 1 centre, 2 right; and its row: 0 top, 1 middle, 2 bottom.
int columnOf(Attachment attachment)
{
    return (static_cast<int>(attachment) - 1) % 3;
}

int rowOf(Attachment attachment)
{
    return (static_cast<int>(attachment) - 1) / 3;
}

/// None for an object that cannot be an annotation.
PvDbLeader::AnnotationType typeOf(const PvDbObject& object)
{
    if (object.isKindOf<PvDbMText>())
        return PvDbLeader::AnnotationType::MText;
    if (object.isKindOf<PvDbFcf>())
        return PvDbLeader::AnnotationType::Tolerance;
    if (object.isKindOf<PvDbBlockReference>())
        return PvDbLeader::AnnotationType::BlockReference;
    return PvDbLeader::AnnotationType::None;
}

} // namespace

/// The current annotation scale's data where it has a path of its own, else the leader's own values.
class PvDbLeader::CurrentData
{
public:
    explicit CurrentData(PvDbLeader& leader) : m_leader(leader), m_data(leader.scaleData(nullptr)) {}

    std::span<const PvGePoint3d> vertices() const { return m_leader.currentVertices(m_data.get()); }
    const PvGeVector3d& annotationOffset() const
    {
        return m_data ? m_data->annotationOffset() : m_leader.m_annotationOffset;
    }
    const PvGeVector3d& blockOffset() const { return m_data ? m_data->blockOffset() : m_leader.m_blockOffset; }

    /// In place of the last vertex, or as the first.
    void replaceLastVertex(const PvGePoint3d& point)
    {
        if (m_data) {
            if (m_data->numVertices() > 0)
                m_data->removeLastVertex();
            m_data->appendVertex(point);
            return;
        }
        if (!m_leader.m_vertices.empty())
            m_leader.m_vertices.pop_back();
        m_leader.m_vertices.push_back(point);
    }
    void setHorizontalDirection(const PvGeVector3d& direction)
    {
        if (m_data)
            m_data->setHorizontalDirection(direction);
        else
            m_leader.m_horizontalDirection = direction;
    }
    void setHookLineOnXDirection(bool onX)
    {
        if (m_data)
            m_data->setHookLineDirectionFlag(onX);
        else
            m_leader.m_hookLineOnXDirection = onX;
    }
    /// The last vertex less the reference's position, for a path that has vertices.
    void followReference(const PvDbBlockReference& reference)
    {
        if (vertices().empty())
            return;
        const PvGeVector3d offset = vertices().back() - reference.position();
        if (m_data)
            m_data->setBlockOffset(offset);
        else
            m_leader.m_blockOffset = offset;
    }

private:
    PvDbLeader& m_leader;
    const PvSmartPtr<PvDbLeaderObjectContextData> m_data;
};

void PvDbLeader::attachAnnotation(PvDbObjectId annotation)
{
    checkWriteAccess();
    detachAnnotation();
    if (annotation.isNull())
        return;
    const auto object = annotation.openObject<PvDbObject>();
    if (!object)
        throw PvError(PvResult::InvalidInput);
    m_annotationType = typeOf(*object);
    if (m_annotationType == AnnotationType::None)
        throw PvError(PvResult::InvalidInput);
    m_annotation = annotation;
    if (const auto writable = annotation.openObject<PvDbObject>(PvDbOpenMode::Write))
        writable->addPersistentReactor(objectId());
    if (const auto reference = pvCast<PvDbBlockReference>(object.get()))
        CurrentData(*this).followReference(*reference);
}

void PvDbLeader::attachAnnotation(PvDbObjectId annotation, const PvGeVector3d& xDirection, double width, double height,
                                  bool hookLineOnXDirection)
{
    attachAnnotation(annotation);
    CurrentData data(*this);
    data.setHorizontalDirection(xDirection);
    data.setHookLineOnXDirection(hookLineOnXDirection);
    m_annotationWidth = width;
    m_annotationHeight = height;
}

void PvDbLeader::erased(const PvDbObject& object, bool erasing)
{
    const PvDbDatabase* drawing = database();
    if ((drawing && drawing->isDatabaseLoading()) || object.isUndoing())
        return;
    checkNotifyAccess();
    if (erasing) {
        if (object.objectId() != m_annotation)
            return;
        checkWriteAccess();
        m_annotationType = AnnotationType::None;
        m_annotation = {};
        return;
    }
    if (!m_annotation.isNull() || m_annotationType != AnnotationType::None || !object.hasPersistentReactor(objectId()))
        return;
    const AnnotationType type = typeOf(object);
    if (type == AnnotationType::None)
        return;
    checkWriteAccess();
    m_annotationType = type;
    m_annotation = object.objectId();
    if (const auto* reference = pvCast<PvDbBlockReference>(&object))
        CurrentData(*this).followReference(*reference);
}

void PvDbLeader::detachAnnotation()
{
    checkWriteAccess();
    if (m_annotation.isNull())
        return;
    if (const auto object = m_annotation.openObject<PvDbObject>(PvDbOpenMode::Write, true))
        object->removePersistentReactor(objectId());
    m_annotationType = AnnotationType::None;
    m_annotation = {};
}

PvResult PvDbLeader::evaluateLeader()
{
    checkWriteAccess();
    if (m_annotationType == AnnotationType::None || m_annotation.isNull())
        return PvResult::NotApplicable;
    // Only a note turns towards the leader; the others are read, also while they tell the leader of a change. A note
    // that tells the leader of its change cannot be opened again for write, but is still open for write by the one
    // closing it, and turns as it is.
    const bool turns = m_annotationType == AnnotationType::MText;
    PvSmartPtr<PvDbEntity> annotation =
        m_annotation.openObject<PvDbEntity>(turns ? PvDbOpenMode::Write : PvDbOpenMode::Read);
    if (!annotation && turns)
        annotation = m_annotation.openObject<PvDbEntity>(PvDbOpenMode::Read);
    if (!annotation)
        return PvResult::NotApplicable;
    CurrentData data(*this);
    const std::size_t count = data.vertices().size();
    std::optional<PvGePoint3d> end;
    if (m_annotationType == AnnotationType::BlockReference) {
        const auto* reference = pvCast<PvDbBlockReference>(annotation.get());
        if (!reference)
            return PvResult::NotApplicable;
        m_annotationHeight = m_annotationWidth = 0.0;
        end = reference->position() + data.blockOffset() + data.annotationOffset();
    } else if (m_annotationType == AnnotationType::MText) {
        auto* text = pvCast<PvDbMText>(annotation.get());
        if (!text)
            return PvResult::NotApplicable;
        if (const PvResult placed = endAtText(*text, data, end); placed != PvResult::Ok)
            return placed;
    } else if (m_annotationType == AnnotationType::Tolerance) {
        if (count < 2)
            return PvResult::DegenerateGeometry;
        const auto* frame = pvCast<PvDbFcf>(annotation.get());
        if (!frame)
            return PvResult::NotApplicable;
        if (const PvResult placed = endAtFrame(*frame, data, end); placed != PvResult::Ok)
            return placed;
    } else {
        return PvResult::NotApplicable;
    }
    data.replaceLastVertex(*end);
    updateHookLineFlag();
    return PvResult::Ok;
}

/// The end goes to the end of the frame's first row that faces the leader.
PvResult PvDbLeader::endAtFrame(const PvDbFcf& frame, CurrentData& data, std::optional<PvGePoint3d>& end)
{
    if (!frame.normal().isParallelTo(m_normal) || !PvGePlane(m_planeOrigin, m_normal).isOn(frame.location()))
        return PvResult::NotApplicable;
    const PvGeVector3d x = frame.direction();
    data.setHorizontalDirection(x);
    // The corners run clockwise from the top left: the first side is the frame's length, the last its height.
    const std::vector<PvGePoint3d> corners = frame.frameCorners();
    const double length = corners.empty() ? 0.0 : corners[1].distanceTo(corners[0]);
    m_annotationHeight = length;
    m_annotationWidth = corners.empty() ? 0.0 : corners[3].distanceTo(corners[0]);
    const PvGePoint3d corner = data.vertices()[data.vertices().size() - 2];
    const PvGeMatrix3d toLocal = PvGeMatrix3d().setCoordSystem(corner, x, m_normal.crossProduct(x), m_normal).inverse();
    const bool hookOnX = (toLocal * frame.location()).x + length / 2 <= 0;
    data.setHookLineOnXDirection(hookOnX);
    PvGePoint3d point = frame.location() + data.annotationOffset();
    if (hookOnX)
        point = point + x * length;
    end = point;
    return PvResult::Ok;
}

/// The end goes to the side of the text that faces the leader, a gap away, and the text turns its attachment that
/// way; text above the line moves the end down under it.
PvResult PvDbLeader::endAtText(PvDbMText& text, CurrentData& data, std::optional<PvGePoint3d>& end)
{
    if (!text.normal().isParallelTo(m_normal) || !PvGePlane(m_planeOrigin, m_normal).isOn(text.location()))
        return PvResult::NotApplicable;
    // A note of another plane does not fit whatever the path; one of the plane needs a path's last segment.
    if (data.vertices().size() < 2)
        return PvResult::DegenerateGeometry;
    const PvDbDimVars vars = dimVars();
    const double gap = std::abs(vars.dimgap) * (std::abs(vars.dimscale) <= kZeroScale ? 1.0 : vars.dimscale);
    const PvGeVector3d x = text.direction().normal();
    data.setHorizontalDirection(x);
    const PvGePoint3d corner = data.vertices()[data.vertices().size() - 2];
    const PvGeMatrix3d toLocal = PvGeMatrix3d().setCoordSystem(corner, x, m_normal.crossProduct(x), m_normal).inverse();
    double along = (toLocal * text.location()).x;
    const double width = std::max(text.width(), text.actualWidth());
    m_annotationHeight = text.actualHeight();
    m_annotationWidth = text.actualWidth();
    if (m_annotationHeight == 0.0 && m_annotationWidth == 0.0)
        return PvResult::NotApplicable;
    const Attachment attachment = text.attachment();
    // A note open only for read keeps its attachment.
    const auto turnTo = [&](Attachment side, bool hookOnX) {
        if (text.attachment() != side && text.isWriteEnabled())
            text.setAttachment(side);
        data.setHookLineOnXDirection(hookOnX);
    };
    switch (columnOf(attachment)) {
    case 0:
        along += width / 2;
        if (along < 0)
            turnTo(Attachment::MiddleRight, true);
        else
            data.setHookLineOnXDirection(false);
        break;
    case 2:
        along -= width / 2;
        if (along > 0)
            turnTo(Attachment::MiddleLeft, false);
        else
            data.setHookLineOnXDirection(true);
        break;
    default:
        if (along > 0)
            turnTo(Attachment::MiddleLeft, false);
        else
            turnTo(Attachment::MiddleRight, true);
        break;
    }
    PvGePoint3d point = text.location() + data.annotationOffset();
    point = along >= 0 ? point - x * gap : point + x * gap;
    if (vars.dimtad != 0) {
        const int row = rowOf(attachment);
        const double drop = row == 0 ? m_annotationHeight : row == 1 ? m_annotationHeight / 2 : 0.0;
        point = point + x.crossProduct(m_normal).normal() * (drop + gap);
    }
    end = point;
    return PvResult::Ok;
}
