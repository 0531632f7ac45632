/// The placement of an annotative block reference at one annotation scale.
#pragma once

#include "kernel/db/annotation/PvDbObjectContextData.h"
#include "kernel/geometry/PvGeScale3d.h"

class PvDbBlkRefObjectContextData : public PvDbAnnotScaleObjectContextData
{
    PV_DECLARE_CLASS(PvDbBlkRefObjectContextData, PvDbAnnotScaleObjectContextData);

public:
    PvDbBlkRefObjectContextData() = default;

    /// In the block reference's own coordinate system.
    const PvGePoint3d& position() const { return checked(m_position); }
    double rotation() const { return checked(m_rotation); }
    const PvGeScale3d& scaleFactors() const { return checked(m_scale); }
    void setPosition(const PvGePoint3d& position);
    void setRotation(double rotation);
    void setScaleFactors(const PvGeScale3d& scale);

    /// From data of this class, or from a block reference: its placement.
    void copyFrom(const PvRxObject& source) override;

    void readContextDwgFields(PvDbDwgFiler& filer) override;
    void writeContextDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvGePoint3d m_position;
    double m_rotation = 0.0;
    PvGeScale3d m_scale;
};
