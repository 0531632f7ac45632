/// The entries by which the settings of views survive file versions that have no place for them.
#pragma once

#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/tables/views/PvViInfo.h"

/// The keys that named views and viewports share.
namespace PvViewKey {
inline constexpr PvStringView kUcs = u"UCS";
inline constexpr PvStringView kView = u"VIEW";
inline constexpr PvStringView kBackground = u"BACKGROUND";
inline constexpr PvStringView kVisualStyle = u"VISUALSTYLE";
inline constexpr PvStringView kSun = u"SUNID";
} // namespace PvViewKey

/// The entries "UCS" and "VIEW" of a tiled viewport or a viewport entity, for files up to R14. They are read only as
/// a pair.
void pvReadViewportUcsEntry(PvDbRoundTripReader& reader, PvViInfo& view, bool& ucsPerViewport, bool& ucsIconFlag);
void pvWriteViewportUcsEntry(PvResBufChain& chain, const PvUCSInfo& ucs, bool ucsPerViewport, bool ucsIconFlag);
void pvWriteRenderModeEntry(PvResBufChain& chain, const PvViInfo& view);

/// The origin, axes and elevation inside a "UCS" entry.
void pvReadUcsPlacement(PvResBufCursor& items, PvUCSInfo& ucs);
void pvWriteUcsPlacement(PvResBufChain& chain, const PvUCSInfo& ucs);

/// The entries from "BACKGROUND" to "SUNID" of a tiled viewport or a viewport entity, for files up to R2004. Each key
/// starts with `prefix`. The reader gives the sun back to `owner`, and answers the bits of GRIDDISPLAY if it met them.
std::optional<std::uint16_t> pvReadViewportDisplayEntries(PvDbRoundTripReader& reader, const PvString& prefix,
                                                          PvViInfo& view, const PvDbObject& owner);
void pvWriteViewportDisplayEntries(PvResBufChain& chain, const PvString& prefix, const PvViInfo& view,
                                   std::uint16_t gridDisplay);

/// While a sun's id is in the round-trip record, that record must own the sun for it to be saved.
void pvSetOwnerOfSun(const PvViInfo& view, const PvDbObject& owner);
