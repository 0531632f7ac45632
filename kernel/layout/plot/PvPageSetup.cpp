#include "kernel/layout/plot/PvPageSetup.h"

#include "kernel/db/values/PvSafeDivide.h"

double PvPageSetup::scale() const
{
    if (flags.has(Flag::UseStandardScale))
        return stdScale;
    // A scale that a damaged file leaves without drawing units plots at full size.
    if (customScale.denominator == 0)
        return 1;
    return pvSafeDivide(customScale.numerator, customScale.denominator);
}

PvPaperSize PvPageSetup::printableSize() const
{
    const PvPaperSize unrotated{paperSize.width - margins.left - margins.right,
                                paperSize.height - margins.top - margins.bottom};
    return isSideways() ? PvPaperSize{unrotated.height, unrotated.width} : unrotated;
}
