#include "kernel/gi/PvGiContext.h"

#include "kernel/gi/PvGiTextStyle.h"

PV_DEFINE_CLASS(PvGiContext, .isAbstract = true);

PvGiContext& PvGiContext::dummy()
{
    static PvGiContext context;
    return context;
}

PvGiTextStyle PvGiContext::getDefaultTextStyle() const
{
    return {};
}

PvGeExtents3d pvGiTextBox(const PvGiText& text, PvGiContext& context)
{
    const PvGiTextStyle& style = *text.style;
    const PvGiTextExtents box =
        context.textExtentsBox(style, text.characters, PvGiTextFlags().set(PvGiTextFlag::Raw, text.raw));
    if (!context.quickTextMode() || style.isShxFont() || box.min == box.max)
        return {box.min, box.max};

    const PvFont* font = style.font();
    if (!font || font->isShxFont() || pvIsZero(font->getAbove()))
        return {box.min, box.max};
    const double below = std::abs(font->getBelow()) / font->getAbove() * style.textSize();
    return {{0.0, -below, box.min.z}, {box.endPosition.x, style.textSize(), box.max.z}};
}
