#include "kernel/layout/PvDbLayoutPaperPE.h"

#include "kernel/layout/PvDbLayout.h"

PV_DEFINE_CLASS(PvDbLayoutPaperPE, .name = u"PvDbLayoutPaperPE", .isAbstract = true);

PvDbLayoutPaperPE* PvDbLayoutPaperPE::of(const PvDbLayout& layout)
{
    return pvCast<PvDbLayoutPaperPE>(layout.rxClass()->getExtension(classDescriptor()));
}
