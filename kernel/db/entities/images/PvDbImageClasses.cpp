#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "kernel/db/entities/images/PvDbRasterImageDef.h"
#include "kernel/db/entities/images/PvDbWipeout.h"

PvRxClassList pvDbImageClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbImage::classDescriptor(),
        PvDbRasterImage::classDescriptor(),
        PvDbWipeout::classDescriptor(),
        PvDbRasterImageDef::classDescriptor(),
        PvDbRasterImageDefReactor::classDescriptor(),
    };
    return kClasses;
}
