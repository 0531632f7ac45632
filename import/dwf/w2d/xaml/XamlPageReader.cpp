#include "import/dwf/w2d/xaml/XamlPageReader.h"

#include "import/dwf/w2d/builder/W2dSheetBuilder.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

PvDwfSheetReport readXamlPage(W2dSheetBuilder& builder, const PvDwfXamlPage& page, bool extentsPass)
{
    builder.setFirstBuild(false);
    PvDwfSheetReport report;
    if (page.w2dExtension)
        report = builder.runPass(*page.w2dExtension, extentsPass, false);
    return report;
}
