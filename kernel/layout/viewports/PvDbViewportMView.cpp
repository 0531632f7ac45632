#include "kernel/layout/viewports/PvDbViewportMView.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvMessage.h"

namespace {

using Status = PvDbViewport::Status;

constexpr PvStringView kBlockName = u"MVIEW";
constexpr int kBlockVersion = 16;

/// The view mode is the low bits of the status, as they stand.
constexpr auto kViewModeBits = PvFlags<Status>::fromBits(0x1F);
constexpr int kIconVisible = 1;
constexpr int kIconAtOrigin = 2;
constexpr Status kAidSwitches[] = {Status::Snap, Status::Grid, Status::IsometricSnap};

bool startsBlock(const PvResBuf& item)
{
    return item.restype() == 1000 && item.getString() == kBlockName;
}

void appendCopies(PvResBufChain& chain, const PvResBuf* first, const PvResBuf* end)
{
    for (const PvResBuf* item = first; item != end; item = item->next().get()) {
        const PvResBufPtr copy = PvResBuf::create();
        copy->copyFrom(*item);
        chain.append(copy);
    }
}

} // namespace

PvResBufPtr PvDbViewportMView::blockOf(const PvDbViewport& viewport)
{
    const PvViInfo& view = viewport.viewInfo();
    const PvSnapAndGrid& aids = viewport.m_aids;
    PvResBufChain block;
    const auto appendReals = [&block](std::initializer_list<double> values) {
        for (const double value : values)
            block.append(1040, value);
    };

    block.append(1000, kBlockName).append(1002, u"{").append(1070, kBlockVersion);
    block.append(1010, view.viewTarget).append(1010, view.viewDirection);
    appendReals({view.twistAngle, view.viewHeight, view.viewCenter.x, view.viewCenter.y, view.lensLength,
                 view.frontClipDistance, view.backClipDistance});
    block.append(1070, (viewport.m_status & kViewModeBits).bits());

    block.append(1070, aids.circleSides).append(1070, viewport.hasStatus(Status::FastZoom));
    block.append(1070, viewport.isUcsIconVisible() * kIconVisible + viewport.isUcsIconAtOrigin() * kIconAtOrigin);
    for (const Status bit : kAidSwitches)
        block.append(1070, viewport.hasStatus(bit));
    block.append(1070, aids.snapIsoPair);
    appendReals({aids.snapAngle, aids.snapBase.x, aids.snapBase.y, aids.snapIncrement.x, aids.snapIncrement.y,
                 aids.gridIncrement.x, aids.gridIncrement.y});
    block.append(1070, viewport.isHiddenLinesRemoved());

    block.append(1002, u"{");
    for (const PvDbObjectId id : viewport.m_frozenLayers) {
        if (const auto layer = id.openObject<PvDbLayerTableRecord>())
            block.append(1003, layer->getName().view());
    }
    return block.append(1002, u"}").append(1002, u"}").head();
}

std::optional<PvResBufPtr> PvDbViewportMView::takeBlock(PvDbViewport& viewport, const PvResBufPtr& chain, Source source)
{
    const PvResBuf* start = chain.get();
    while (start && !startsBlock(*start))
        start = start->next().get();
    if (!start)
        return std::nullopt;

    viewport.checkWriteAccess();
    PvResBufChain rest;
    appendCopies(rest, chain.get(), start);
    try {
        PvDbViewportMView reader(viewport, start->next().get(), source);
        reader.readCamera();
        reader.readAids();
        reader.readFrozenLayers();
        reader.readClosingBrace();
        reader.readClosingBrace();
        appendCopies(rest, reader.m_items.peek(), nullptr);
    } catch (const PvError& error) {
        // The block only repeats what newer files keep elsewhere: a damaged one from a file costs the drawing nothing.
        if (error.code() != PvResult::InvalidResBuf && source != Source::File)
            throw;
        if (source == Source::File)
            viewport.database()->warning(
                pvFormat(u"%s: %s: %s", pvDbObjectName(&viewport), kBlockName, pvMessageText(error.code())));
    }
    return rest.head();
}

void PvDbViewportMView::readCamera()
{
    PvViInfo& view = m_viewport.m_view;
    m_items.take(1002);
    integer(); // The block's version.
    view.viewTarget = m_items.take(1010).getPoint3d();
    view.viewDirection = m_items.take(1010).getVector3d();
    view.twistAngle = real();
    if (const double height = real(); height > PvViInfo::kMinSize || m_source == Source::Caller)
        view.viewHeight = height;
    view.viewCenter = pair();
    view.lensLength = real();
    view.frontClipDistance = real();
    view.backClipDistance = real();
    const auto viewMode = PvFlags<Status>::fromBits(integer()) & kViewModeBits;
    m_viewport.m_status.clear(kViewModeBits).set(viewMode);
}

void PvDbViewportMView::readAids()
{
    PvSnapAndGrid& aids = m_viewport.m_aids;
    PvFlags<Status>& status = m_viewport.m_status;
    aids.circleSides = integer();
    status.set(Status::FastZoom, integer() != 0);
    const int icon = integer();
    status.set(Status::UcsIconVisible, icon & kIconVisible).set(Status::UcsIconAtOrigin, icon & kIconAtOrigin);
    for (const Status bit : kAidSwitches)
        status.set(bit, integer() != 0);
    aids.snapIsoPair = integer();
    aids.snapAngle = real();
    aids.snapBase = pair();

    const auto isUsable = [this](double spacing) {
        return m_source == Source::File ? pvIsPositive(spacing) : pvIsNonZero(spacing);
    };
    if (const PvGePoint2d spacing = pair(); isUsable(spacing.x) && isUsable(spacing.y))
        aids.snapIncrement = spacing.asVector();
    aids.gridIncrement = pair().asVector();
    status.set(Status::HiddenLinesRemoved, integer() != 0);
}

void PvDbViewportMView::readFrozenLayers()
{
    const PvDbDatabase* database = m_viewport.database();
    const PvDbObjectId layerTable = database ? database->getLayerTableId() : PvDbObjectId();

    m_items.take(1002);
    PvDbObjectIdArray layers;
    while (const PvResBuf* name = m_items.takeIf(1003)) {
        if (const PvDbObjectId id = pvDbFindSymbol(layerTable, name->getString()))
            layers.push_back(id);
    }
    if (m_source == Source::Caller)
        m_viewport.thawAllLayersInViewport();
    m_viewport.freezeLayersInViewport(layers);
}

void PvDbViewportMView::readClosingBrace()
{
    m_items.skipTo(1002);
    if (m_items.take().getString() != u"}")
        throw PvError(PvResult::InvalidResBuf);
}

PvGePoint2d PvDbViewportMView::pair()
{
    const double x = real();
    return {x, real()};
}
