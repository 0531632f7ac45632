#include "kernel/db/entities/images/PvDbRasterImage.h"

PvRxClassList pvDbImageClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbImage::classDescriptor(),
        PvDbRasterImage::classDescriptor(),
    };
    return kClasses;
}
