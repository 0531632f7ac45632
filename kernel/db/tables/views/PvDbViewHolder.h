/// The properties that view records and viewport entities offer alike.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/tables/views/PvViInfo.h"

struct PvGiViewportTraitsData;

/// Makes the sun resident, with the object as its owner. Throws NoDatabase.
PvDbObjectId pvDbAdoptSun(PvDbObject& owner, PvDbObject* sun);
/// What the view of a viewport or view record tells the graphics system of its scene: its visual style and
/// background, its lighting, the drawing's render environment, the render settings (the drawing's active ones when
/// `renderSettingsId` is null) and the tone operator that the owner keeps. The sun reaches a view another way.
void pvDbReportViewScene(const PvDbObject& owner, const PvViInfo& view, PvDbObjectId renderSettingsId,
                         PvGiViewportTraitsData& scene);

/// Adds a view to a kind of database object.
template <class Base>
class PvDbViewHolder : public Base
{
public:
    /// The whole view. A change through `editViewInfo` is recorded for undo, but its values are not checked.
    const PvViInfo& viewInfo() const { return this->checked(m_view); }
    PvViInfo& editViewInfo()
    {
        this->checkWriteAccess();
        return m_view;
    }

    // Camera

    PvGeVector3d viewDirection() const { return viewInfo().viewDirection; }
    void setViewDirection(const PvGeVector3d& direction) { editViewInfo().viewDirection = direction; }
    double lensLength() const { return viewInfo().lensLength; }
    void setLensLength(double length) { editViewInfo().lensLength = length; }
    double frontClipDistance() const { return viewInfo().frontClipDistance; }
    void setFrontClipDistance(double distance) { editViewInfo().frontClipDistance = distance; }
    double backClipDistance() const { return viewInfo().backClipDistance; }
    void setBackClipDistance(double distance) { editViewInfo().backClipDistance = distance; }

    // Rendering

    PvGiRenderMode renderMode() const { return viewInfo().renderMode; }
    void setRenderMode(PvGiRenderMode mode) { editViewInfo().setRenderMode(static_cast<int>(mode)); }
    PvDbObjectId visualStyle() const { return viewInfo().visualStyleId; }
    void setVisualStyle(PvDbObjectId id) { editViewInfo().visualStyleId = id; }
    void setAmbientLightColor(const PvCmColor& color) { editViewInfo().ambientLightColor = color; }
    std::int16_t gridMajor() const { return viewInfo().gridMajor; }
    void setGridMajor(std::int16_t lines) { editViewInfo().gridMajor = lines; }
    PvDbObjectId sunId() const { return viewInfo().sunId; }
    /// Takes over a sun that is not resident. The one before it is left as it is.
    PvDbObjectId setSun(PvDbObject* sun) { return m_view.sunId = pvDbAdoptSun(*this, sun); }

    // UCS

    /// False only for a named view that has been given none.
    virtual bool hasUcs() const { return true; }
    /// Throws BadUcs when there is none.
    const PvUcsAxes& getUcs() const
    {
        if (!hasUcs())
            pvThrowError(PvResult::BadUcs);
        return viewInfo().ucs.axes;
    }
    PvDbObjectId ucsName() const { return hasUcs() ? viewInfo().ucs.namedUcsId : PvDbObjectId(); }
    double elevation() const { return viewInfo().ucs.elevation; }
    void setElevation(double elevation) { editViewInfo().ucs.elevation = elevation; }

    /// None unless the UCS is a side of the present base UCS. `database` serves an object that is not resident.
    PvDbOrthographicView orthographicUcs(const PvDbDatabase* database = nullptr) const
    {
        return hasUcs() ? viewInfo().ucs.orthographicIn(databaseOr(database), ucsSpace()) : PvDbOrthographicView::None;
    }

    /// Throws InvalidAxis for axes that are not perpendicular.
    void setUcs(const PvUcsAxes& axes) { storeUcs(m_view.ucs.withAxes(axes)); }
    void setUcs(PvDbObjectId ucsRecordId) { storeUcs(m_view.ucs.withRecord(ucsRecordId)); }
    void setUcs(PvDbOrthographicView type, const PvDbDatabase* database = nullptr)
    {
        storeUcs(m_view.ucs.withOrthographic(type, databaseOr(database), ucsSpace()));
    }

protected:
    /// The space that the view looks into, and whose base UCS it uses.
    virtual PvDbSpace ucsSpace() const { return PvDbSpace::Model; }
    virtual void storeUcs(const PvUCSInfo& ucs) { editViewInfo().ucs = ucs; }

    PvViInfo m_view;

private:
    const PvDbDatabase* databaseOr(const PvDbDatabase* other) const
    {
        return this->isDBRO() || !other ? this->database() : other;
    }
};
