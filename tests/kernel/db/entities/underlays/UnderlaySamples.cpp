#include "kernel/db/entities/underlays/PvDbUnderlay.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "tests/kernel/db/ClassSamples.h"

namespace {

template <class Definition>
void addDefinition(ClassSamples& samples)
{
    samples.add<Definition>([](Definition& definition, TestDatabase&) {
        definition.setSourceFileName(u"sheets/plan.doc");
        definition.setItemName(u"Sheet 2");
    });
}

template <class Reference>
void addReference(ClassSamples& samples)
{
    samples.add<Reference>([](Reference& reference, TestDatabase&) {
        const PvGeMatrix3d placement = PvGeMatrix3d::translation({5, 6, 0}) *
                                       PvGeMatrix3d::rotation(0.5, PvGeVector3d::kZAxis) * PvGeMatrix3d::scaling(2.0);
        EXPECT_EQ(reference.setTransform(placement), PvResult::Ok);
        constexpr PvGePoint2d kTriangle[] = {{0, 0}, {3, 1}, {1, 2}, {0, 0}};
        reference.setClipBoundary(kTriangle);
        reference.setFlags(PvDbUnderlayReference::kClipOn | PvDbUnderlayReference::kShown |
                           PvDbUnderlayReference::kMonochrome | PvDbUnderlayReference::kClipInverted);
    });
}

} // namespace

void addUnderlaySamples(ClassSamples& samples)
{
    addDefinition<PvDbDwfDefinition>(samples);
    addDefinition<PvDbDgnDefinition>(samples);
    addDefinition<PvDbPdfDefinition>(samples);
    addReference<PvDbDwfReference>(samples);
    addReference<PvDbDgnReference>(samples);
    addReference<PvDbPdfReference>(samples);
}
