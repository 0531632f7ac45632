/// The geometry of an annotative multileader at one annotation scale.
#pragma once

#include "kernel/db/annotation/PvDbObjectContextData.h"
#include "kernel/db/entities/mleaders/PvDbMLeaderAnnotContext.h"

/// The whole annotation context of the multileader: content, leader clusters and lines, arrowhead and landing
/// sizes, as they are at that scale.
class PvDbMLeaderObjectContextData : public PvDbAnnotScaleObjectContextData
{
    PV_DECLARE_CLASS(PvDbMLeaderObjectContextData, PvDbAnnotScaleObjectContextData);

public:
    PvDbMLeaderObjectContextData() = default;

    const PvDbMLeaderAnnotContext& context() const { return checked(m_context); }
    /// Checks write access.
    PvDbMLeaderAnnotContext& contextForWrite();

    /// From data of this class, or from a multileader: its embedded context.
    void copyFrom(const PvRxObject& source) override;

    void readContextDwgFields(PvDbDwgFiler& filer) override;
    void writeContextDwgFields(PvDbDwgFiler& filer) const override;
    /// From the 2010 format on the context is filed without its enclosing braces; before, with them, unless the
    /// host saves for fidelity only (SAVEFIDELITY 0), when they are left out too.
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvDbMLeaderAnnotContext m_context = PvDbMLeaderAnnotContext::forNewMLeader();
};
