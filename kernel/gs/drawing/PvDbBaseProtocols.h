/// What the graphics side and the application may ask of a drawing, a layer and a layout without knowing the
/// database's classes. The database's module attaches the implementations to its classes when it starts.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/gi/traits/PvGiLinetypeTraits.h"
#include "kernel/gs/PvGsDCRect.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxIterator.h"
#include "kernel/runtime/PvTimeStamp.h"
#include "kernel/runtime/PvWarningHold.h"

#include <optional>

// Classes of the database that this side only passes on, as it passes on ids.
class PvDbHostAppServices;
class PvDbStub;
class PvDbTextIterator;
class PvDbUnitsFormatter;
class PvGiContext;
class PvGiTextStyle;
class PvGsDevice;

/// Which linetype an id names, as `PvDbBaseDatabasePE::linetypeById` tells.
enum class PvLinetypeKind { Own, ByLayer, ByBlock };

/// Every operation takes the object it works on as its first argument, and throws NotThatKindOfClass for an object of
/// another class than it serves.
class PvDbBaseDatabasePE : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbBaseDatabasePE, PvRxObject);

    /// The extension attached to the object's class, or null.
    static PvDbBaseDatabasePE* of(const PvRxObject& database);

    /// The program that serves the drawing; null when it was given none.
    virtual PvDbHostAppServices* appServices(const PvRxObject& database) const = 0;
    /// What the drawing's host services offer for regeneration on several threads, for callers that cannot name
    /// them: bit 1 of their MtMode, and their `numThreads` for regeneration. Off, and 1, without services.
    struct RegenerationThreads {
        bool isOffered = false;
        int count = 1;
    };
    virtual RegenerationThreads regenerationThreads(const PvRxObject& database) const;
    /// Passes a warning to the drawing's host services, for callers that cannot name them, shown once for its key when
    /// it has one; false without services.
    virtual bool warn(const PvRxObject& database, PvStringView message, const PvWarningKey& once = {}) const;
    /// The file name that the last read stored.
    virtual PvString getFilename(const PvRxObject& database) const = 0;
    virtual void startTransaction(PvRxObject& database) const = 0;
    /// Takes back the innermost transaction. Throws NoActiveTransactions when there is none.
    virtual void abortTransaction(PvRxObject& database) const = 0;
    /// A new graphics context bound to the drawing.
    virtual PvSmartPtr<PvGiContext> createGiContext(PvRxObject& database) const = 0;
    /// Appends the named views that belong to the layout, each with its upper-right and then its lower-left corner.
    virtual void namedViews(const PvRxObject& database, PvDbStub* layoutId, PvArray<PvString>& names,
                            PvArray<PvGePoint3d>& corners) const = 0;
    /// The characters of the text as the style's fonts draw them, read in the style's code page, or in the drawing's
    /// when the style has none. A negative length reads to the first zero character.
    virtual PvSmartPtr<PvDbTextIterator> createTextIterator(const PvRxObject& database, PvStringView text,
                                                            std::ptrdiff_t length, bool raw,
                                                            const PvGiTextStyle& style) const = 0;
    /// The device wrapped for the drawing's active layout, or for a given one.
    virtual PvSmartPtr<PvGsDevice> setupActiveLayoutViews(PvGsDevice& device, PvGiContext& context) const = 0;
    virtual PvSmartPtr<PvGsDevice> setupLayoutViews(PvGsDevice& device, PvGiContext& context,
                                                    PvDbStub* layoutId) const = 0;
    /// A slot that has no implementation: throws NotImplementedYet.
    virtual void reserved() const;

    // "Helper" is what the set-up of layout views returned, for the drawing's current layout.
    /// Points the helper's main view where the current layout's plot settings say and sizes the device as the plotted
    /// part of the sheet, in points. Answers the part of the sheet that may be drawn on.
    virtual PvGsDCRect applyLayoutSettings(PvGsDevice& helper, PvRxObject& database) const = 0;
    /// Sizes the helper, gives its main view the camera of the drawing's active viewport and fits the view to what
    /// that viewport shows: exactly, or with the margin of a zoom to extents. Throws NullObjectId when the current
    /// layout has no viewport to take the camera from.
    virtual void zoomToExtents(const PvGsDCRect& rect, PvGsDevice& helper, PvRxObject& database, bool exact) const = 0;
    /// Gives the context the plot style table of the active layout, when the context plots and the layout plots with
    /// plot styles, and the host finds the table's file.
    virtual void loadPlotStyleTable(PvGiContext& context, PvRxObject& database) const = 0;
    /// An iterator over the layer records, erased ones skipped.
    virtual PvSmartPtr<PvRxIterator> newLayerIterator(const PvRxObject& database) const = 0;
    /// The current layout, open for read; null when it cannot be opened.
    virtual PvSmartPtr<PvRxObject> currentLayout(const PvRxObject& database) const = 0;
    virtual void setCurrentLayout(PvRxObject& database, PvStringView name) const = 0;
    /// An iterator over the layouts of the layout dictionary, which is created when missing.
    virtual PvSmartPtr<PvRxIterator> newLayoutIterator(PvRxObject& database) const = 0;
    /// Null when no layout has the name.
    virtual PvSmartPtr<PvRxObject> findLayoutNamed(PvRxObject& database, PvStringView name) const = 0;
    virtual PvDbStub* findLayoutIdNamed(PvRxObject& database, PvStringView name) const = 0;
    virtual PvSmartPtr<PvRxObject> modelLayout(const PvRxObject& database) const = 0;
    /// In local time, or universal time where that cannot be converted.
    virtual PvTimeStamp creationTime(const PvRxObject& database) const = 0;
    virtual PvTimeStamp updateTime(const PvRxObject& database) const = 0;
    virtual PvString fingerprintGuid(const PvRxObject& database) const = 0;
    virtual PvString versionGuid(const PvRxObject& database) const = 0;
    virtual int insUnits(const PvRxObject& database) const = 0;
    /// Lengths, angles and points as text in the drawing's own units.
    virtual PvDbUnitsFormatter& formatter(const PvRxObject& database) const = 0;
    /// The table of tiled viewports, open for read; the caller casts it to the class it knows it as.
    virtual PvSmartPtr<PvRxObject> viewportTable(const PvRxObject& database) const = 0;
    virtual int measurement(const PvRxObject& database) const = 0;
    /// Fills the linetype from the record of the id, with lengths divided by the current annotation scale while model
    /// space scales linetypes by it. None when the record cannot be opened.
    virtual std::optional<PvLinetypeKind> linetypeById(PvRxObject& database, PvDbStub* linetypeId,
                                                       PvGiLinetype& linetype) const = 0;
    /// Fills the style from its record. False for a null id or one that cannot be opened; NotThatKindOfClass for an
    /// object that is no text style.
    virtual bool textStyle(PvDbStub* styleId, PvGiTextStyle& style) const = 0;
    /// The object, open for read; null when it cannot be opened.
    virtual PvSmartPtr<PvRxObject> openObject(PvDbStub* id) const = 0;
    virtual int codePage(const PvRxObject& database) const = 0;
};

/// "Layer" is a layer record. A null one has an empty name and is neither off nor frozen.
class PvDbBaseLayerPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbBaseLayerPE, PvRxObject);

    static PvDbBaseLayerPE* of(const PvRxObject& layer);

    virtual PvString name(const PvRxObject* layer) const = 0;
    virtual bool isOff(const PvRxObject* layer) const = 0;
    virtual bool isFrozen(const PvRxObject* layer) const = 0;
    /// These record the change for undo. A layer open for read is opened for write for the change.
    virtual void setIsOff(PvRxObject& layer, bool off) const = 0;
    virtual void setIsFrozen(PvRxObject& layer, bool frozen) const = 0;
    /// Fills the linetype from the layer's linetype record; false when that cannot be opened.
    virtual bool linetype(const PvRxObject& layer, PvGiLinetype& linetype) const = 0;
};

/// "Layout" is a layout; the plot values are those of its plot settings.
class PvDbBaseLayoutPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbBaseLayoutPE, PvRxObject);

    static PvDbBaseLayoutPE* of(const PvRxObject& layout);

    virtual PvString name(const PvRxObject& layout) const = 0;
    virtual bool isModelLayout(const PvRxObject& layout) const = 0;
    virtual bool printLineweights(const PvRxObject& layout) const = 0;
    virtual bool showPlotStyles(const PvRxObject& layout) const = 0;
    virtual PvString paperName(const PvRxObject& layout) const = 0;
    virtual PvGePoint2d paperSize(const PvRxObject& layout) const = 0;
    virtual int plotRotation(const PvRxObject& layout) const = 0;
    virtual double leftMargin(const PvRxObject& layout) const = 0;
    virtual double rightMargin(const PvRxObject& layout) const = 0;
    virtual double bottomMargin(const PvRxObject& layout) const = 0;
    virtual double topMargin(const PvRxObject& layout) const = 0;
    virtual PvDbStub* layoutIdOfBlock(const PvRxObject& layout) const = 0;
    /// True when the overall viewport is erased or cannot be loaded.
    virtual bool isOverallVPortErased(const PvRxObject& layout) const = 0;
    /// The extents of the layout's block, or none when it has no extents.
    virtual std::optional<PvGeExtents3d> getGeomExtents(const PvRxObject& layout) const = 0;
    virtual bool useStandardScale(const PvRxObject& layout) const = 0;
    virtual double stdScale(const PvRxObject& layout) const = 0;
    /// Numerator and denominator.
    virtual PvGePoint2d customPrintScale(const PvRxObject& layout) const = 0;
    virtual std::int16_t plotType(const PvRxObject& layout) const = 0;
    virtual PvString plotViewName(const PvRxObject& layout) const = 0;
    virtual std::pair<PvGePoint2d, PvGePoint2d> plotWindowArea(const PvRxObject& layout) const = 0;
    virtual PvGePoint2d plotOrigin(const PvRxObject& layout) const = 0;
    PvGePoint2d plotPaperSize(const PvRxObject& layout) const { return paperSize(layout); }
    virtual int plotPaperUnits(const PvRxObject& layout) const = 0;
    virtual PvDbStub* blockTableRecordId(const PvRxObject& layout) const = 0;
    virtual bool psltscale(const PvRxObject& layout) const = 0;
};
