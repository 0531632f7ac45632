/// Changes the state of a vectorizer for a while.
#pragma once

#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"

/// Sets or clears some flags, and puts those back as they were when it ends.
class [[nodiscard]] PvGsFlagsScope
{
public:
    PvGsFlagsScope(PvGiBaseVectorizer& vectorizer, PvGiVectorizerFlags flags, bool on = true)
        : m_vectorizer(vectorizer), m_flags(flags), m_wereSet(vectorizer.vectorizerFlags() & flags)
    {
        vectorizer.setVectorizerFlags(flags, on);
    }
    PvGsFlagsScope(const PvGsFlagsScope&) = delete;
    PvGsFlagsScope& operator=(const PvGsFlagsScope&) = delete;
    ~PvGsFlagsScope()
    {
        m_vectorizer.setVectorizerFlags(m_flags, false);
        m_vectorizer.setVectorizerFlags(m_wereSet);
    }

private:
    PvGiBaseVectorizer& m_vectorizer;
    const PvGiVectorizerFlags m_flags;
    const PvGiVectorizerFlags m_wereSet;
};
