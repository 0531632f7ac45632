/// The camera, UCS and render settings that named views, tiled viewports and viewport entities share.
#pragma once

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/tables/views/PvUCSInfo.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/gi/PvGiFlags.h"

enum class PvMessage : std::int32_t;

struct PvViInfo {
    static constexpr double kDefaultLensLength = 50;
    /// A width, height or scale must be above this: one of 0 or less is damage, but the view of a drawing a
    /// trillionth across, and the scale of a viewport that shows a model a trillion units across, are that small.
    static constexpr double kMinSize = kPvTiny;

    PvUCSInfo ucs;

    /// In display coordinates: the offset of the middle of the picture from the target.
    PvGePoint2d viewCenter;
    /// From the target to the eye.
    PvGeVector3d viewDirection = PvGeVector3d::kZAxis;
    PvGePoint3d viewTarget;
    double viewHeight = 1;
    double lensLength = kDefaultLensLength;
    double frontClipDistance = 0;
    double backClipDistance = 0;
    double twistAngle = 0;

    PvGiRenderMode renderMode = {};
    PvDbObjectId backgroundId;
    PvDbObjectId visualStyleId;
    bool defaultLightingOn = true;
    std::uint8_t defaultLightingType = 1;
    double brightness = 0;
    double contrast = 0;
    PvCmColor ambientLightColor;
    /// Owned by the object that holds this view.
    PvDbObjectId sunId;
    std::int16_t gridMajor = 5;

    /// Answers the size, or throws InvalidInput for one that is not above kMinSize.
    static double checkedSize(double size);
    /// False for a coordinate or angle so large that it can only be damage.
    static bool isInRange(double value) { return std::abs(value) <= 1e100; }
    /// A number that names no mode gives the first.
    void setRenderMode(int mode);
    /// The lens that the view is drawn with: one that is not above kMinSize is damage, which an audit repairs to
    /// the default, and is drawn as that, where its focal length of none would leave nothing in front of the eye.
    double drawnLensLength() const { return lensLength > kMinSize ? lensLength : kDefaultLensLength; }

    /// The lighting, from the default light to the sun, which files have from R2007 on. For older ones the writer
    /// only announces the sun.
    void readDwgLighting(PvDbDwgFiler& filer);
    void writeDwgLighting(PvDbDwgFiler& filer) const;
    /// Takes the groups whose codes all kinds of view agree on: lens, clipping, UCS and rendering. False,
    /// having read nothing, for another group.
    bool readDxfGroup(PvDbDxfFiler& filer, int code);
    /// The same with the camera and lighting, on which the two kinds of viewport agree.
    bool readViewportDxfGroup(PvDbDxfFiler& filer, int code);
    /// 42, 43 and 44.
    void writeDxfLensAndClipping(PvDbDxfFiler& filer) const;
    void writeDxfLighting(PvDbDxfFiler& filer) const;

    /// The checks of a view's audit come in this order, with the owner's view mode checked between the two halves.
    void auditSizesAndDirection(PvDbAuditInfo& info, const PvDbObject& owner);
    void auditRenderModeAndTwist(PvDbAuditInfo& info, const PvDbObject& owner);
    /// Reports a size that is not positive, as the message `what` with its value.
    static void auditSize(double& size, PvMessage what, double repaired, PvDbAuditInfo& info, const PvDbObject& owner);
    /// Gives a loaded view that has no visual style the one that its render mode stands for.
    void chooseVisualStyle(PvDbObject& owner, DwgVersion fileVersion);
    /// Pass their owner's conversion on to the sun.
    void composeSun(const PvDbConversion& from) const;
    void decomposeSun(const PvDbConversion& to) const;
};
