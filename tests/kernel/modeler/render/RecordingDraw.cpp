#include "tests/kernel/modeler/render/RecordingDraw.h"

#include "kernel/gi/PvGiContext.h"

#include <algorithm>

RecordingDraw::RecordingDraw()
{
    vectorizer.setGiContext(&PvGiContext::dummy());
    vectorizer.output().setDestGeometry(recording);
    vectorizer.beginViewVectorization();
}

std::vector<RecordedPrimitive> RecordingDraw::of(RecordedPrimitive::Kind kind) const
{
    std::vector<RecordedPrimitive> found;
    std::ranges::copy_if(recording.primitives, std::back_inserter(found),
                         [kind](const RecordedPrimitive& primitive) { return primitive.kind == kind; });
    return found;
}
