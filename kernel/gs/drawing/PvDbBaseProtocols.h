/// What the graphics side and the application may ask of a drawing, a layer and a layout without knowing the
/// database's classes. The database's module attaches the implementations to its classes when it starts.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/gi/traits/PvGiLinetypeTraits.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxIterator.h"
#include "kernel/runtime/PvTimeStamp.h"

#include <optional>

class PvDbStub;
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
    /// The device wrapped for the drawing's active layout, or for a given one.
    virtual PvSmartPtr<PvGsDevice> setupActiveLayoutViews(PvGsDevice& device, PvGiContext& context) const = 0;
    virtual PvSmartPtr<PvGsDevice> setupLayoutViews(PvGsDevice& device, PvGiContext& context,
                                                    PvDbStub* layoutId) const = 0;
    /// A slot that has no implementation: throws NotImplementedYet.
    virtual void reserved() const;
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
