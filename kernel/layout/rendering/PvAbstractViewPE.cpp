#include "kernel/layout/rendering/PvAbstractViewPE.h"

#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"

#include <cmath>
#include <mutex>

PV_DEFINE_CLASS(PvAbstractViewPE);

namespace {

/// A length or offset within this of 0 is none.
constexpr double kNone = 1e-10;
/// A target this many times farther from the origin than the eye is from the target loses the eye in rounding.
constexpr double kFarTargetRatio = 1e-7;
const PvGePoint2d kWholeDeviceLowerLeft{0.0, 0.0};
const PvGePoint2d kWholeDeviceUpperRight{1.0, 1.0};

bool isNone(double value)
{
    return std::abs(value) <= kNone;
}

bool isNone(const PvGeVector2d& offset)
{
    return isNone(offset.x) && isNone(offset.y);
}

/// The up vector of a view that looks back along `direction`, turned by `twist` radians: the Y axis of the direction's
/// arbitrary-axis frame, turned clockwise by the twist.
PvGeVector3d upVectorOf(const PvGeVector3d& direction, double twist)
{
    const PvGeVector3d axis = direction.normal();
    PvGeVector3d up = PvGeMatrix3d::planeToWorld(axis).getCsYAxis();
    return up.rotateBy(-twist, axis);
}

/// The twist that turns the direction's arbitrary-axis frame to the view's x axis.
double twistOf(const PvGeVector3d& xAxis, const PvGeVector3d& direction)
{
    return xAxis.angleTo(direction.perpVector(), direction);
}

template <class T>
T& served(PvRxObject& view)
{
    return *pvStrictCast<T>(&view);
}

template <class T>
const T& served(const PvRxObject& view)
{
    return *pvStrictCast<T>(&view);
}

/// What viewport entities and the records of named views and tiled viewports keep alike: a stored target with a pan
/// apart from it, a view height, a twist, and the lens, clipping and way of drawing.
template <class Holder>
class PvViewHolderViewPE : public PvAbstractViewPE
{
public:
    PvGePoint3d target(const PvRxObject& view) const override
    {
        const PvViInfo& info = served<Holder>(view).viewInfo();
        const PvGeVector2d offset = info.viewCenter - PvGePoint2d::kOrigin;
        if (isNone(offset))
            return info.viewTarget;
        const PvGeVector3d up = upVector(view);
        const PvGeVector3d xAxis = up.crossProduct(direction(view)).normal();
        return info.viewTarget + xAxis * offset.x + up * offset.y;
    }
    PvGeVector3d direction(const PvRxObject& view) const override
    {
        const PvGeVector3d direction = served<Holder>(view).viewInfo().viewDirection;
        return direction.isZeroLength() ? PvGeVector3d::kZAxis : direction;
    }
    PvGeVector3d upVector(const PvRxObject& view) const override
    {
        return upVectorOf(direction(view), served<Holder>(view).viewInfo().twistAngle);
    }
    double fieldHeight(const PvRxObject& view) const override { return served<Holder>(view).viewInfo().viewHeight; }
    PvGeVector2d viewOffset(const PvRxObject& view) const override
    {
        return served<Holder>(view).viewInfo().viewCenter - PvGePoint2d::kOrigin;
    }
    double viewTwist(const PvRxObject& view) const override { return served<Holder>(view).viewInfo().twistAngle; }

    double lensLength(const PvRxObject& view) const override { return served<Holder>(view).lensLength(); }
    void setLensLength(PvRxObject& view, double length) const override { served<Holder>(view).setLensLength(length); }
    double frontClipDistance(const PvRxObject& view) const override { return served<Holder>(view).frontClipDistance(); }
    void setFrontClipDistance(PvRxObject& view, double distance) const override
    {
        served<Holder>(view).setFrontClipDistance(distance);
    }
    double backClipDistance(const PvRxObject& view) const override { return served<Holder>(view).backClipDistance(); }
    void setBackClipDistance(PvRxObject& view, double distance) const override
    {
        served<Holder>(view).setBackClipDistance(distance);
    }
    PvGiRenderMode renderMode(const PvRxObject& view) const override
    {
        return served<Holder>(view).viewInfo().renderMode;
    }
    void setRenderMode(PvRxObject& view, PvGiRenderMode mode) const override
    {
        served<Holder>(view).editViewInfo().setRenderMode(static_cast<int>(mode));
    }

protected:
    /// Sets the stored target and the pan apart from it so that the middle of the picture is `target`.
    static void setTargetAndOffset(Holder& holder, const PvGePoint3d& target, const PvGeVector3d& xAxis,
                                   const PvGeVector3d& up, const PvGeVector2d* offset)
    {
        PvViInfo& info = holder.editViewInfo();
        if (!offset || isNone(*offset)) {
            info.viewTarget = target;
            info.viewCenter = PvGePoint2d::kOrigin;
        } else {
            info.viewTarget = target - xAxis * offset->x - up * offset->y;
            info.viewCenter = PvGePoint2d::kOrigin + *offset;
        }
    }
};

/// A viewport entity: its rectangle is on the sheet, not on the device, and its field follows its proportions there.
class PvViewportViewPE final : public PvViewHolderViewPE<PvDbViewport>
{
public:
    PvGePoint2d lowerLeftCorner(const PvRxObject&) const override { return kWholeDeviceLowerLeft; }
    PvGePoint2d upperRightCorner(const PvRxObject&) const override { return kWholeDeviceUpperRight; }
    void setViewport(PvRxObject&, const PvGePoint2d&, const PvGePoint2d&) const override {}

    double fieldWidth(const PvRxObject& view) const override
    {
        const auto& viewport = served<PvDbViewport>(view);
        return isNone(viewport.height()) ? 0.0 : viewport.width() * viewport.viewHeight() / viewport.height();
    }
    bool isPerspective(const PvRxObject& view) const override { return served<PvDbViewport>(view).isPerspectiveOn(); }
    bool isFrontClipOn(const PvRxObject& view) const override { return served<PvDbViewport>(view).isFrontClipOn(); }
    void setFrontClipOn(PvRxObject& view, bool on) const override { served<PvDbViewport>(view).setFrontClipOn(on); }
    bool isBackClipOn(const PvRxObject& view) const override { return served<PvDbViewport>(view).isBackClipOn(); }
    void setBackClipOn(PvRxObject& view, bool on) const override { served<PvDbViewport>(view).setBackClipOn(on); }
    bool isFrontClipAtEye(const PvRxObject& view) const override
    {
        return served<PvDbViewport>(view).isFrontClipAtEyeOn();
    }
    void setFrontClipAtEye(PvRxObject& view, bool on) const override
    {
        served<PvDbViewport>(view).setFrontClipAtEyeOn(on);
    }

    void setView(PvRxObject& view, const PvGePoint3d& target, const PvGeVector3d& direction, const PvGeVector3d& up,
                 double fieldWidth, double fieldHeight, bool isPerspective, const PvGeVector2d* offset) const override
    {
        auto& viewport = served<PvDbViewport>(view);
        viewport.editViewInfo().viewDirection = direction;
        const PvGeVector3d xAxis = up.crossProduct(direction).normal();
        const bool isOverall = pvDbIsOverallViewport(viewport);
        if (isOverall) {
            // The sheet's own view keeps its pan as the middle of the picture, and sits at the origin of the sheet.
            PvViInfo& info = viewport.editViewInfo();
            info.viewTarget = PvGePoint3d::kOrigin;
            const PvGeVector3d toTarget = target - PvGePoint3d::kOrigin;
            info.viewCenter = {toTarget.dotProduct(xAxis), toTarget.dotProduct(up)};
            viewport.setCenterPoint(PvGePoint3d::kOrigin);
        } else {
            setTargetAndOffset(viewport, target, xAxis, up, offset);
            // A floating viewport keeps its proportions on the sheet and shows at least the width asked for.
            const double width = viewport.width();
            const double height = viewport.height();
            const bool hasShape = !isNone(fieldWidth) && !isNone(width) && !isNone(height);
            if (hasShape && (isNone(fieldHeight) || fieldWidth / fieldHeight > width / height))
                fieldHeight = fieldWidth * height / width;
        }
        viewport.setViewHeight(fieldHeight);
        viewport.setPerspectiveOn(isPerspective);
        viewport.setTwistAngle(twistOf(xAxis, direction));
        if (isOverall) {
            viewport.setWidth(fieldWidth);
            viewport.setHeight(fieldHeight);
        }
    }

protected:
    bool keepsDeviceRectangle() const override { return false; }
};

/// The records of named views and tiled viewports keep a width of their own.
template <class Record>
class PvViewRecordViewPE : public PvViewHolderViewPE<Record>
{
public:
    double fieldWidth(const PvRxObject& view) const override { return served<Record>(view).width(); }
    bool isPerspective(const PvRxObject& view) const override { return served<Record>(view).isPerspectiveEnabled(); }
    bool isFrontClipOn(const PvRxObject& view) const override { return served<Record>(view).isFrontClipEnabled(); }
    void setFrontClipOn(PvRxObject& view, bool on) const override { served<Record>(view).setFrontClipEnabled(on); }
    bool isBackClipOn(const PvRxObject& view) const override { return served<Record>(view).isBackClipEnabled(); }
    void setBackClipOn(PvRxObject& view, bool on) const override { served<Record>(view).setBackClipEnabled(on); }
    bool isFrontClipAtEye(const PvRxObject& view) const override { return served<Record>(view).isFrontClipAtEye(); }
    void setFrontClipAtEye(PvRxObject& view, bool on) const override { served<Record>(view).setFrontClipAtEye(on); }

    void setView(PvRxObject& view, const PvGePoint3d& target, const PvGeVector3d& direction, const PvGeVector3d& up,
                 double fieldWidth, double fieldHeight, bool isPerspective, const PvGeVector2d* offset) const override
    {
        auto& record = served<Record>(view);
        const double oldWidth = record.width();
        const double oldHeight = record.height();
        // The record keeps its proportions when only one side is given.
        if (isNone(fieldWidth) || isNone(fieldHeight)) {
            if ((isNone(fieldWidth) && isNone(fieldHeight)) || isNone(oldWidth) || isNone(oldHeight))
                throw PvError(PvResult::InvalidInput, u"A view needs a width or a height");
            if (isNone(fieldHeight))
                fieldHeight = fieldWidth * oldHeight / oldWidth;
            else
                fieldWidth = fieldHeight * oldWidth / oldHeight;
        }
        record.editViewInfo().viewDirection = direction;
        const PvGeVector3d xAxis = up.crossProduct(direction).normal();
        this->setTargetAndOffset(record, target, xAxis, up, offset);
        record.setHeight(fieldHeight);
        record.setWidth(fieldWidth);
        record.setPerspectiveEnabled(isPerspective);
        record.setViewTwist(twistOf(xAxis, direction));
    }
};

class PvViewportRecordViewPE final : public PvViewRecordViewPE<PvDbViewportTableRecord>
{
public:
    PvGePoint2d lowerLeftCorner(const PvRxObject& view) const override
    {
        return served<PvDbViewportTableRecord>(view).lowerLeftCorner();
    }
    PvGePoint2d upperRightCorner(const PvRxObject& view) const override
    {
        return served<PvDbViewportTableRecord>(view).upperRightCorner();
    }
    void setViewport(PvRxObject& view, const PvGePoint2d& lowerLeft, const PvGePoint2d& upperRight) const override
    {
        auto& record = served<PvDbViewportTableRecord>(view);
        record.setLowerLeftCorner(lowerLeft);
        record.setUpperRightCorner(upperRight);
    }
};

/// A named view is not on any device.
class PvNamedViewViewPE final : public PvViewRecordViewPE<PvDbViewTableRecord>
{
public:
    PvGePoint2d lowerLeftCorner(const PvRxObject&) const override { return kWholeDeviceLowerLeft; }
    PvGePoint2d upperRightCorner(const PvRxObject&) const override { return kWholeDeviceUpperRight; }
    void setViewport(PvRxObject&, const PvGePoint2d&, const PvGePoint2d&) const override {}

protected:
    bool keepsDeviceRectangle() const override { return false; }
};

/// A graphics-system view keeps its camera as an eye, a target and an up vector, with no pan apart from the target.
class PvGsViewViewPE final : public PvAbstractViewPE
{
public:
    PvGePoint2d lowerLeftCorner(const PvRxObject& view) const override { return served<PvGsView>(view).viewport().min; }
    PvGePoint2d upperRightCorner(const PvRxObject& view) const override
    {
        return served<PvGsView>(view).viewport().max;
    }
    void setViewport(PvRxObject& view, const PvGePoint2d& lowerLeft, const PvGePoint2d& upperRight) const override
    {
        served<PvGsView>(view).setViewport(lowerLeft, upperRight);
    }
    PvGePoint3d target(const PvRxObject& view) const override { return served<PvGsView>(view).target(); }
    PvGeVector3d direction(const PvRxObject& view) const override
    {
        const auto& gsView = served<PvGsView>(view);
        const PvGeVector3d direction = gsView.position() - gsView.target();
        return direction.isZeroLength() ? PvGeVector3d::kZAxis : direction;
    }
    PvGeVector3d upVector(const PvRxObject& view) const override { return served<PvGsView>(view).upVector(); }
    double fieldWidth(const PvRxObject& view) const override { return served<PvGsView>(view).fieldWidth(); }
    double fieldHeight(const PvRxObject& view) const override { return served<PvGsView>(view).fieldHeight(); }
    bool isPerspective(const PvRxObject& view) const override { return served<PvGsView>(view).isPerspective(); }
    PvGeVector2d viewOffset(const PvRxObject&) const override { return {}; }
    double viewTwist(const PvRxObject& view) const override
    {
        const PvGeVector3d forward = direction(view);
        return twistOf(upVector(view).crossProduct(forward).normal(), forward);
    }

    /// An eye very close to a target far from the origin is moved back along the direction, so that adding the
    /// direction to the target does not round it away.
    void setView(PvRxObject& view, const PvGePoint3d& target, const PvGeVector3d& direction, const PvGeVector3d& up,
                 double fieldWidth, double fieldHeight, bool isPerspective, const PvGeVector2d*) const override
    {
        const double eyeDistance = direction.length();
        const double targetDistance = (target - PvGePoint3d::kOrigin).length();
        const bool isLost = targetDistance > 1 && std::abs(eyeDistance / targetDistance) <= kFarTargetRatio;
        const PvGePoint3d eye = isLost ? target + direction * (targetDistance / eyeDistance) : target + direction;
        served<PvGsView>(view).setView(eye, target, up, fieldWidth, fieldHeight,
                                       isPerspective ? PvGsProjection::Perspective : PvGsProjection::Parallel);
    }

    double lensLength(const PvRxObject& view) const override { return served<PvGsView>(view).lensLength(); }
    void setLensLength(PvRxObject& view, double length) const override { served<PvGsView>(view).setLensLength(length); }
    bool isFrontClipOn(const PvRxObject& view) const override { return served<PvGsView>(view).isFrontClipped(); }
    void setFrontClipOn(PvRxObject& view, bool on) const override { served<PvGsView>(view).setEnableFrontClip(on); }
    bool isBackClipOn(const PvRxObject& view) const override { return served<PvGsView>(view).isBackClipped(); }
    void setBackClipOn(PvRxObject& view, bool on) const override { served<PvGsView>(view).setEnableBackClip(on); }
    /// The graphics system clips at the distance it is given; at the eye is where the source says the eye is.
    bool isFrontClipAtEye(const PvRxObject&) const override { return false; }
    void setFrontClipAtEye(PvRxObject&, bool) const override {}
    double frontClipDistance(const PvRxObject& view) const override { return served<PvGsView>(view).frontClip(); }
    void setFrontClipDistance(PvRxObject& view, double distance) const override
    {
        served<PvGsView>(view).setFrontClip(distance);
    }
    double backClipDistance(const PvRxObject& view) const override { return served<PvGsView>(view).backClip(); }
    void setBackClipDistance(PvRxObject& view, double distance) const override
    {
        served<PvGsView>(view).setBackClip(distance);
    }
    PvGiRenderMode renderMode(const PvRxObject& view) const override { return served<PvGsView>(view).mode(); }
    void setRenderMode(PvRxObject& view, PvGiRenderMode mode) const override { served<PvGsView>(view).setMode(mode); }

    void setView(PvRxObject& view, const PvRxObject& source) const override
    {
        const PvAbstractViewPE& from = of(source);
        setRenderMode(view, from.renderMode(source));
        PvAbstractViewPE::setView(view, source);
        // The front plane at the eye lies as far from the target as the eye does.
        if (from.isFrontClipOn(source) && from.isFrontClipAtEye(source))
            setFrontClipDistance(view, from.direction(source).length());
    }
};

/// The extensions hold nothing of their own: one of each serves every object of its class, for as long as the
/// program runs.
void attachExtensions()
{
    const auto attach = [](const PvRxClass* served, PvSmartPtr<PvRxObject> extension) {
        served->addExtension(PvAbstractViewPE::classDescriptor(), std::move(extension));
    };
    attach(PvDbViewport::classDescriptor(), pvCreate<PvViewportViewPE>());
    attach(PvDbViewportTableRecord::classDescriptor(), pvCreate<PvViewportRecordViewPE>());
    attach(PvDbViewTableRecord::classDescriptor(), pvCreate<PvNamedViewViewPE>());
    attach(PvGsView::classDescriptor(), pvCreate<PvGsViewViewPE>());
}

} // namespace

const PvAbstractViewPE& PvAbstractViewPE::of(const PvRxObject& view)
{
    static std::once_flag attached;
    std::call_once(attached, attachExtensions);
    const auto* extension = pvQuery<PvAbstractViewPE>(&view);
    if (!extension)
        pvThrowNotThatKindOfClass(view, classDescriptor());
    return *extension;
}

void PvAbstractViewPE::setView(PvRxObject& view, const PvRxObject& source) const
{
    const PvAbstractViewPE& from = of(source);
    if (!pvCast<PvGsView>(&view))
        setRenderMode(view, from.renderMode(source));
    const PvGeVector2d offset = from.viewOffset(source);
    setView(view, from.target(source), from.direction(source), from.upVector(source), from.fieldWidth(source),
            from.fieldHeight(source), from.isPerspective(source), &offset);
    setLensLength(view, from.lensLength(source));
    if (from.keepsDeviceRectangle())
        setViewport(view, from.lowerLeftCorner(source), from.upperRightCorner(source));
    setFrontClipOn(view, from.isFrontClipOn(source));
    setBackClipOn(view, from.isBackClipOn(source));
    setFrontClipAtEye(view, from.isFrontClipAtEye(source));
    const double front = from.frontClipDistance(source);
    double back = from.backClipDistance(source);
    // Two planes at one distance would clip everything: the back plane is then taken as none.
    if (std::abs(back - front) <= PvGeTolerance().equalVector * std::max(front, back))
        back = 0;
    setFrontClipDistance(view, front);
    setBackClipDistance(view, back);
}

PvGeMatrix3d PvAbstractViewPE::eyeToWorld(const PvRxObject& view) const
{
    const PvGeVector3d forward = direction(view).normal();
    const PvGeVector3d up = upVector(view);
    return PvGeMatrix3d().setCoordSystem(target(view), up.crossProduct(forward).normal(), up, forward);
}
