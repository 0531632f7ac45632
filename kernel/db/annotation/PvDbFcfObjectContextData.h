/// The placement of an annotative feature control frame at one annotation scale.
#pragma once

#include "kernel/db/annotation/PvDbObjectContextData.h"

class PvDbFcfObjectContextData : public PvDbAnnotScaleObjectContextData
{
    PV_DECLARE_CLASS(PvDbFcfObjectContextData, PvDbAnnotScaleObjectContextData);

public:
    PvDbFcfObjectContextData() = default;

    const PvGePoint3d& location() const { return checked(m_location); }
    /// The frame's x axis.
    const PvGeVector3d& direction() const { return checked(m_direction); }
    void setLocation(const PvGePoint3d& location);
    void setDirection(const PvGeVector3d& direction);
    /// Moves the location as a point and turns the direction as a vector.
    void transformBy(const PvGeMatrix3d& matrix);
    /// From data of this class, or from a frame: its location and direction.
    void copyFrom(const PvRxObject& source) override;

    void readContextDwgFields(PvDbDwgFiler& filer) override;
    void writeContextDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvGePoint3d m_location;
    PvGeVector3d m_direction;
};
