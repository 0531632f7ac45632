/// The module that reads and writes plot style table files.
#pragma once

#include "kernel/layout/plot/PvPsPlotStyleTable.h"
#include "kernel/runtime/modules/PvRxModule.h"

#include <optional>

class PvStreamBuf;

class PvPsPlotStyleServices : public PvRxModule
{
    PV_DECLARE_CLASS(PvPsPlotStyleServices, PvRxModule);

    static constexpr PvStringView kModuleName = u"PlotStyleServices";

    /// Nothing when the stream holds no readable table.
    static std::optional<PvPsPlotStyleTable> loadPlotStyleTable(PvStreamBuf& stream);
    static void savePlotStyleTable(PvStreamBuf& stream, const PvPsPlotStyleTable& table);

    void initApp() override {}
    void uninitApp() override {}
};
