#include "kernel/gi/conveyor/PvGiInkProbe.h"

#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/conveyor/PvGiExtAccum.h"

#include <algorithm>

PvGiInkProbe::PvGiInkProbe()
{
    modelToView().setDestGeometry(m_ink);
    setVectorizerFlags({PvGiVectorizerFlag::DrawLayerOff, PvGiVectorizerFlag::DrawLayerFrozen});
    // What a drawable sizes by the view, as a point figure or an annotative text does, counts too.
    setVectorizerFlags(PvGiVectorizerFlag::WorldOnly, false);
}

bool PvGiInkProbe::drawsAnything(const PvGiDrawable& drawable)
{
    m_ink.found = false;
    for (const PvGiRegenType regen : {PvGiRegenType::Extents, PvGiRegenType::StandardDisplay}) {
        m_regenType = regen;
        draw(drawable);
        if (m_ink.found)
            return true;
    }
    return false;
}

/// Blanks leave no ink of themselves; a line under, over or through them does. Any other character does where its
/// fonts draw it, or mark it as one they lack, as a code does where it draws a character or a line.
bool PvGiInkProbe::Ink::showsInk(const PvGiText& text) const
{
    constexpr char16_t kNoBreakSpace = u'\u00A0';
    constexpr char16_t kIdeographicSpace = u'\u3000';
    const auto isBlank = [](char16_t c) { return c == u' ' || c == kNoBreakSpace || c == kIdeographicSpace; };
    if (text.characters.empty())
        return false;
    if (!std::ranges::all_of(text.characters, isBlank))
        return !text.style || pvGiTextRoom(text, probe.context()).has_value();
    const PvGiTextStyle* style = text.style;
    return style && (style->isUnderlined() || style->isOverlined() || style->isStriked());
}
