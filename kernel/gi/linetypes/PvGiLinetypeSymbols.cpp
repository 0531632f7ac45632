#include "kernel/gi/linetypes/PvGiLinetypeSymbols.h"

#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiDrawable.h"
#include "kernel/gi/linetypes/PvGiScreenStretch.h"
#include "kernel/gi/traits/PvGiLinetypeTraits.h"
#include "kernel/gi/traits/PvGiTextStyleTraits.h"

namespace {

using Flag = PvGiLinetypeDash::Flag;

struct Placement {
    PvGePoint3d origin;
    PvGeVector3d direction;
};

PvGeVector3d turned(PvGeVector3d vector, double angle, const PvGeVector3d& axis)
{
    return angle == 0 ? vector : vector.rotateBy(angle, axis);
}

PvGeVector2d measure(const PvGiLinetypeDash& element, const PvGiTextStyle& style, PvGiContext& context)
{
    const PvGiTextExtents box = element.flags.has(Flag::Text) ? context.textExtentsBox(style, element.text, {})
                                                              : context.shapeExtentsBox(style, element.shapeNumber);
    return {style.isShxFont() ? box.max.x - box.min.x : box.endPosition.x, box.max.y - box.min.y};
}

/// A symbol that would read from right to left is turned over within the room that it takes. Its own rotation is then
/// about its middle.
Placement keptUpright(Placement placement, const PvGiLinetypeSymbols::Anchor& anchor, const PvGeVector2d& offset,
                      const PvGeVector2d& size, double rotation, bool readsLeftward)
{
    if (readsLeftward) {
        placement.origin += anchor.tangent * size.x - anchor.normal.crossProduct(anchor.tangent) * (2 * offset.y);
        placement.direction.negate();
    }
    const PvGeVector3d toMiddle =
        (placement.direction * size.x + anchor.normal.crossProduct(placement.direction) * size.y) / 2;
    return {placement.origin + toMiddle - turned(toMiddle, rotation, anchor.normal),
            turned(placement.direction, rotation, anchor.normal)};
}

/// What runs across the screen, from left to right.
PvGeVector3d screenAcross(const PvGiScreenStretch& screen)
{
    PvGeVector3d across = screen.unshown(PvGeVector3d::kXAxis);
    return across.tryNormalize() ? across : PvGeVector3d::kXAxis;
}

} // namespace

const PvGiLinetypeSymbols::Style* PvGiLinetypeSymbols::findStyle(PvDbStub* id, PvGiContext& context)
{
    const auto [entry, isNew] = m_styles.try_emplace(id);
    if (const PvSmartPtr<PvGiDrawable> record = isNew && id ? context.openDrawable(id) : nullptr) {
        PvGiTextStyleTraits traits;
        record->setAttributes(&traits);
        PvGiTextStyle& style = traits.textStyle;
        const double size = style.isShapeFile() || pvIsZero(style.textSize()) ? 1 : style.textSize();
        entry->second = Style{style, size, style.isBackward(), style.isUpsideDown()};

        PvGiTextStyle& plain = entry->second->plain;
        plain.setTextSize(1);
        plain.setXScale(1);
        plain.setObliquingAngle(0);
        plain.setBackward(false);
        plain.setUpsideDown(false);
    }
    return entry->second ? &*entry->second : nullptr;
}

void PvGiLinetypeSymbols::draw(const PvGiLinetypeDash& element, double scale, const Anchor& onCurve,
                               const PvGiScreenStretch& screen, PvGiContext& context, PvGiConveyorGeometry& destination)
{
    const Style* style = findStyle(element.styleId, context);
    if (!style)
        return;
    const double scaledSize = element.shapeScale * scale * style->size;
    const double size = pvIsZero(scaledSize) ? 1 : scaledSize;
    const PvGeVector2d offset = element.offset * scale;

    // A symbol shows as it would were its curve dashed on the screen: a line in a space that the screen mirrors has it
    // on the other side, turned the other way, as the line's normal shows unmirrored there; its fixed direction and
    // which way it reads are the screen's.
    Anchor anchor = onCurve;
    if (screen.mirrors() && !anchor.normalOrientsCurve)
        anchor.normal.negate();
    Placement placement{anchor.point + anchor.tangent * offset.x +
                            anchor.normal.crossProduct(anchor.tangent) * offset.y,
                        element.flags.has(Flag::AbsoluteRotation) ? screenAcross(screen) : anchor.tangent};
    const bool readsLeftward = pvIsNegative(screen.shown(placement.direction).x);
    if (!element.flags.has(Flag::Upright))
        placement.direction = turned(placement.direction, element.rotation, anchor.normal);
    else if (readsLeftward || element.rotation != 0)
        placement = keptUpright(placement, anchor, offset, measure(element, style->plain, context) * size,
                                element.rotation, readsLeftward);

    PvGeVector3d up = anchor.normal.crossProduct(placement.direction);
    if (!up.tryNormalize())
        up = placement.direction.perpVector();
    const PvGeVector3d u = placement.direction * (style->backward ? -size : size);
    const PvGeVector3d v = up * (style->upsideDown ? -size : size);
    if (element.flags.has(Flag::Text))
        destination.textProc({placement.origin, u, v, element.text, false, &style->plain, anchor.extrusion});
    else
        destination.shapeProc({placement.origin, u, v, element.shapeNumber, &style->plain, anchor.extrusion});
}
