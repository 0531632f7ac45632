/// The "MVIEW" block of extended data, in which files up to R14 keep a viewport's view, aids and frozen layers.
#pragma once

#include "kernel/db/values/PvResBufCursor.h"

class PvDbViewport;

class PvDbViewportMView
{
public:
    /// A file's block adds to the frozen layers, and its sizes count only if they are positive.
    enum class Source { Caller, File };

    /// From the word "MVIEW" to the closing brace.
    static PvResBufPtr blockOf(const PvDbViewport& viewport);

    /// Sets the viewport from the first block of a chain, and answers a copy of the chain without it; nothing if there
    /// is no block. Of a damaged one, what was read before the damage holds, and the chain ends where the block began.
    static std::optional<PvResBufPtr> takeBlock(PvDbViewport& viewport, const PvResBufPtr& chain, Source source);

private:
    PvDbViewportMView(PvDbViewport& viewport, const PvResBuf* items, Source source)
        : m_viewport(viewport), m_items(items), m_source(source)
    {}

    void readCamera();
    void readAids();
    void readFrozenLayers();
    void readClosingBrace();
    std::int16_t integer() { return m_items.take(1070).getInt16(); }
    double real() { return m_items.take(1040).getDouble(); }
    PvGePoint2d pair();

    PvDbViewport& m_viewport;
    PvResBufCursor m_items;
    Source m_source;
};
