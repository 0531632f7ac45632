/// Draws entities of the classes it overrules from the graphics that the program that wrote their file recorded
/// beside them, in place of their own data; and the picture that compares the two.
#pragma once

#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/proxies/PvDbProxyGraphics.h"
#include "kernel/gi/PvGiDrawableOverrule.h"
#include "kernel/layout/PvDbLayouts.h"

#include <memory>

struct RecordedGraphics : PvGiDrawableOverrule {
    bool worldDraw(const PvGiDrawable& subject, PvGiWorldDraw& draw) override
    {
        const auto& entity = static_cast<const PvDbEntity&>(subject);
        PvDbProxyGraphics(entity.graphicsBuffer(), entity.database()).play(draw);
        ++played;
        return true;
    }

    int played = 0;
};

/// A picture of the drawing's model space, fitted to its size, in which recorded graphics and the entities' own draw
/// alike: recorded graphics are lines, which hide nothing, so that hidden lines are not removed and both pictures
/// show every line.
inline std::unique_ptr<LayoutPicture> modelPicture(PvDbDatabase& drawing, PixelSize size)
{
    ConversionOptions options;
    options.size = size;
    options.removeHiddenLines = false;
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    auto picture = std::make_unique<LayoutPicture>(drawing, options);
    picture->fit(size);
    return picture;
}
