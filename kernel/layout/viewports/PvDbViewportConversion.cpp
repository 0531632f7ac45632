// The part of PvDbViewport that moves its fields into and out of the forms that older file versions have for them.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/views/PvViewRoundTrip.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/layout/viewports/PvDbViewportMView.h"

namespace {

using Status = PvDbViewport::Status;
using Source = PvDbViewportMView::Source;

constexpr PvStringView kApplication = u"ACAD";

constexpr PvStringView kClipEntry = u"NONRECTVIEWCLIP";
constexpr PvStringView kControlEntry = u"NEWVIEWCONTROL";
constexpr PvStringView kShadePlotEntry = u"SHADEPLOT";
constexpr PvStringView kShadePlotIdEntry = u"SHADEPLOTID";

/// The bits of the control entry.
constexpr int kControlOff = 1;
constexpr int kControlLocked = 2;
constexpr int kControlOnByDefault = 4;

/// The status holds the four bits of GRIDDISPLAY in their order.
constexpr PvFlags<Status> kGridBits{Status::GridBeyondLimits, Status::GridAdaptive, Status::GridSubdivided,
                                    Status::GridFollowsWorkPlane};
constexpr std::uint32_t kFirstGridBit = static_cast<std::uint32_t>(Status::GridBeyondLimits);

} // namespace

// Extended data

PvResBufPtr PvDbViewport::xData(PvStringView appName) const
{
    const PvResBufPtr stored = PvDbEntity::xData(appName);
    if (!appName.empty() && !pvEqualsNoCase(appName, kApplication))
        return stored;

    const PvResBufPtr block = PvDbViewportMView::blockOf(*this);
    for (PvResBuf& item : PvResBufChain(stored)) {
        if (item.restype() == 1001 && item.getString().equalsNoCase(kApplication)) {
            item.insert(block);
            return stored;
        }
    }
    PvResBufChain chain;
    chain.append(1001, kApplication).append(block);
    return stored ? chain.append(stored).head() : chain.head();
}

void PvDbViewport::setXData(const PvResBufPtr& chain)
{
    const std::optional<PvResBufPtr> rest = PvDbViewportMView::takeBlock(*this, chain, Source::Caller);
    if (!rest)
        PvDbEntity::setXData(chain);
    else if (*rest)
        PvDbEntity::setXData(*rest);
}

/// Stores the data of "ACAD" as it is, block and all.
void PvDbViewport::storeOwnXData(const PvResBufPtr& chain)
{
    if (database()->getRegAppTableId())
        pvDbNewRegApp(*database(), kApplication);
    PvDbEntity::setXData(chain);
}

// After a load

void PvDbViewport::doComposeForLoad(const PvDbConversion& from)
{
    if (const auto rest = PvDbViewportMView::takeBlock(*this, PvDbEntity::xData(kApplication), Source::File))
        storeOwnXData(*rest);
    PvDbEntity::doComposeForLoad(from);
    if (PvDbRoundTripReader reader{*this}) {
        readRoundTrip(reader);
        reader.finish();
        std::erase_if(m_frozenLayers, [](PvDbObjectId id) { return !id.openObject<PvDbLayerTableRecord>(); });
    }
    m_view.composeSun(from);
    m_view.chooseVisualStyle(*this, from.version);
}

void PvDbViewport::readRoundTrip(PvDbRoundTripReader& reader)
{
    checkWriteAccess();
    pvReadViewportUcsEntry(reader, m_view, m_ucsPerViewport, m_ucsIconFlag);
    reader.read(kClipEntry, [&](PvResBufCursor& items) {
        setNonRectClipEntityId(reader.idOf(items.take(330)));
        m_status.set(Status::NonRectClip);
    });
    reader.read(kControlEntry, [&](PvResBufCursor& items) {
        while (items.peek() && !items.nextIs(102)) {
            if (const PvResBuf& item = items.take(); item.restype() == 280)
                applyControlFlags(item.getInt8());
        }
    });
    reader.readValue(kShadePlotEntry, m_shadePlotMode);
    reader.readValue(kShadePlotIdEntry, m_shadePlotId);
    if (const auto gridDisplay = pvReadViewportDisplayEntries(reader, {}, m_view, *this))
        m_status.clear(kGridBits).set(PvFlags<Status>::fromBits(*gridDisplay * kFirstGridBit) & kGridBits);
}

void PvDbViewport::applyControlFlags(int flags)
{
    if (flags & kControlOff)
        setOff();
    if (flags & kControlLocked)
        m_status.set(Status::Locked);
    if (!(flags & kControlOnByDefault))
        m_status.clear(Status::OnByDefault);
}

// Before a save

void PvDbViewport::doDecomposeForSave(const PvDbConversion& to)
{
    if (to.version <= DwgVersion::R10 && (!pvDbViewportLayoutId(*this) || ownerId() == database()->getModelSpaceId())) {
        erase();
        return;
    }

    PvDbEntity::doDecomposeForSave(to);
    freezeLayersOfOtherScales(to);
    if (to.version <= DwgVersion::R14) {
        PvResBufChain data(PvDbEntity::xData(kApplication));
        if (!data.head())
            data.append(1001, kApplication);
        storeOwnXData(data.append(PvDbViewportMView::blockOf(*this)).head());
    }

    const DwgVersion firstWithRoundTrip = to.format == PvDbFileType::Dwg ? DwgVersion::R1 : DwgVersion::R2000Beta;
    if (to.version >= firstWithRoundTrip && to.version <= DwgVersion::R2004 && database()->savesRoundTrip())
        pvSetOwnerOfSun(m_view, *pvDbAppendRoundTrip(*this, roundTripEntries(to.version)));
    m_view.decomposeSun(to);
}

/// Older versions keep the annotative objects of each scale on layers of their own: a floating viewport shows its own
/// scale by freezing the layers of the others. Only a host that saves for fidelity asks for it.
void PvDbViewport::freezeLayersOfOtherScales(const PvDbConversion& to)
{
    const PvDbHostAppServices* host = database()->appServices();
    const bool savesForFidelity = host && host->getSAVEFIDELITY() != 0;
    const bool keepsScaleLayers =
        to.version > DwgVersion::R14 || (to.version > DwgVersion::R12 && to.format == PvDbFileType::Dwg);
    if (!savesForFidelity || !keepsScaleLayers || pvDbIsOverallViewport(*this))
        return;
    const PvDbAnnotationScalePtr shown = pvDbAnnotationScaleFromXrecord(*this, kViewportAnnotationScaleKey);
    if (!shown)
        return;
    PvDbObjectIdArray others;
    const auto layers = database()->getLayerTableId().safeOpenObject<PvDbLayerTable>();
    for (PvDbSymbolTableIterator next(*layers); !next.done(); next.step()) {
        const PvSmartPtr<PvDbSymbolTableRecord> layer = next.getRecord();
        if (!layer)
            continue;
        const PvDbObjectId scaleId = pvDbReadAnnoScaleInfo(*layer).scaleId;
        if (scaleId && !shown->matchesScaleId(scaleId))
            others.push_back(layer->objectId());
    }
    freezeLayersInViewport(others);
}

PvResBufPtr PvDbViewport::roundTripEntries(DwgVersion version) const
{
    PvResBufChain chain;
    if (version <= DwgVersion::R14) {
        if (version >= DwgVersion::R14Beta)
            pvWriteViewportUcsEntry(chain, m_view.ucs, m_ucsPerViewport, m_ucsIconFlag);
        pvWriteRenderModeEntry(chain, m_view);
        if (m_clipEntityId)
            chain.append(102, kClipEntry).append(330, m_clipEntityId);
        const int control = hasStatus(Status::Off) * kControlOff + hasStatus(Status::Locked) * kControlLocked +
                            hasStatus(Status::OnByDefault) * kControlOnByDefault;
        chain.append(102, kControlEntry).append(280, control);
    }
    if (version <= DwgVersion::R2000 && m_shadePlotMode != 0)
        chain.append(102, kShadePlotEntry).append(70, m_shadePlotMode);
    const auto gridDisplay = static_cast<std::uint16_t>((m_status & kGridBits).bits() / kFirstGridBit);
    pvWriteViewportDisplayEntries(chain, {}, m_view, gridDisplay);
    if (!m_shadePlotId.isErased())
        chain.append(102, kShadePlotIdEntry).append(330, m_shadePlotId);
    return chain.head();
}
