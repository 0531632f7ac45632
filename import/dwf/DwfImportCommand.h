/// The editor command "dwfIn": it asks for a DWF file and the import's settings, and imports the file into the
/// command's drawing.
#pragma once

#include "kernel/runtime/editor/PvEdCommand.h"

class DwfImportCommand final : public PvEdCommand
{
    PV_DECLARE_CLASS(DwfImportCommand, PvEdCommand);

    static constexpr PvStringView kGroupName = u"IMPORTS";
    static constexpr PvStringView kGlobalName = u"dwfIn";

    PvStringView groupName() const override { return kGroupName; }
    PvStringView globalName() const override { return kGlobalName; }
    /// The context must be a PvDbCommandContext (PvError_NotThatKindOfClass otherwise). An empty file name ends the
    /// command. A failed import is told with its reason; an import that succeeds tells its "Background".
    void execute(PvEdCommandContext& context) override;
};
