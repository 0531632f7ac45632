/// A draw that records what a wrapper or renderer gives it, through a vectorizer of no drawing.
#pragma once

#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "tests/kernel/gi/RecordingGeometry.h"

struct RecordingDraw {
    RecordingDraw();
    RecordingDraw(const RecordingDraw&) = delete;
    RecordingDraw& operator=(const RecordingDraw&) = delete;

    /// The primitives of one kind.
    std::vector<RecordedPrimitive> of(RecordedPrimitive::Kind kind) const;

    PvGiBaseVectorizer vectorizer;
    RecordingGeometry recording{&vectorizer};
};
