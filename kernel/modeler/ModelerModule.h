/// The module "ModelerGeometry": builds the models of solids, bodies and regions from their ACIS bytes.
#pragma once

#include "kernel/db/entities/solids/PvModelerGeometry.h"

class ModelerModule final : public PvModelerGeometryCreator
{
    PV_DECLARE_CLASS(ModelerModule, PvModelerGeometryCreator);

    static constexpr PvStringView kName = kModuleName;

    void initApp() override {}
    void uninitApp() override {}

    /// One model for data that reads; none for data that does not, or that holds more than one body.
    PvArray<PvModelerGeometryPtr> createModelers(PvStreamBuf& stream, bool standardForm) override;
    PvModelerGeometryPtr createEmptyModeler() override;
};
