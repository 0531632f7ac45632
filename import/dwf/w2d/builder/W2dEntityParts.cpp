#include "import/dwf/w2d/builder/W2dEntityParts.h"

#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/text/PvDbMText.h"

#include <algorithm>
#include <cmath>

namespace {

/// The contents, and the ASCII characters after them.
PvString textContents(W2dTextParts& parts)
{
    if (parts.ascii.empty())
        return std::move(parts.contents);
    // Most texts have no contents before their characters: widened as they are copied, into a string sized once.
    if (parts.contents.isEmpty())
        return PvString(std::u16string(parts.ascii.begin(), parts.ascii.end()));
    // Sized once: appending characters of another type would build them in a string of their own first.
    const PvStringView contents = parts.contents.view();
    std::u16string text(contents.size() + parts.ascii.size(), u'\0');
    std::copy(parts.ascii.begin(), parts.ascii.end(), std::copy(contents.begin(), contents.end(), text.begin()));
    return PvString(std::move(text));
}

} // namespace

PvSmartPtr<PvDbMText> w2dMakeText(W2dTextParts&& parts)
{
    auto text = pvCreate<PvDbMText>();
    text->setAttachment(PvDbMText::Attachment::BottomLeft);
    if (parts.height)
        text->setTextHeight(*parts.height);
    if (parts.rotation)
        text->setRotation(*parts.rotation);
    if (!parts.textStyle.isNull())
        text->setTextStyle(parts.textStyle);
    text->setContents(textContents(parts));
    w2dPlaceText(*text, parts.location, parts.descent);
    return text;
}

void w2dPlaceText(PvDbMText& text, const PvGePoint3d& location, double descent)
{
    if (descent == 0)
        return text.setLocation(location);
    const double rotation = text.rotation();
    text.setLocation(location + PvGeVector3d(-std::sin(rotation) * descent, std::cos(rotation) * descent, 0));
}

PvSmartPtr<PvDbPolyline> w2dMakePolyline(W2dPolylineParts&& parts)
{
    auto polyline = pvCreate<PvDbPolyline>();
    polyline->setPoints(std::move(parts.points));
    return polyline;
}

PvSmartPtr<PvDbEntity> w2dMakeEntity(W2dEntityParts&& parts)
{
    struct Maker {
        PvSmartPtr<PvDbEntity> operator()(PvSmartPtr<PvDbEntity>& made) const { return std::move(made); }
        PvSmartPtr<PvDbEntity> operator()(W2dTextParts& text) const { return w2dMakeText(std::move(text)); }
        PvSmartPtr<PvDbEntity> operator()(W2dPolylineParts& polyline) const
        {
            return w2dMakePolyline(std::move(polyline));
        }
    };
    return std::visit(Maker{}, parts);
}
