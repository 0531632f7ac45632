/// A surface to draw on, and the views that share it.
#pragma once

#include "kernel/gi/PvGiContext.h"
#include "kernel/gs/PvGsClientViewInfo.h"
#include "kernel/gs/PvGsDCRect.h"
#include "kernel/gs/PvSlotManager.h"

#include <memory>
#include <optional>

class PvGiRasterImage;
class PvGiSectionGeometryMap;
class PvGsCullingMemory;
class PvGsModel;
class PvGsModule;
class PvGsTransientManager;
class PvGsView;
class PvRxDictionary;

/// Make views with createView, add them, call onSize, and then update. A real device overrides createViewObject, and
/// wraps update in whatever begins and ends its frame. A device takes no locks.
class PvGsDevice : public PvRxObject
{
    PV_DECLARE_CLASS(PvGsDevice, PvRxObject);

    /// What a derived device asks of the graphics system.
    enum class Option : std::uint32_t {
        SortByRenderType = 0x2, ///< Views keep their drawables in renderTypeOrder.
        // These four change what is recorded, so devices share a model only where they agree.
        DynamicHighlight = 0x8,     ///< The device highlights as it plays its metafiles.
        DynamicSubHighlight = 0x10, ///< Parts of an entity too, by the markers that it recorded.
        SelectionFromMetafiles = 0x20,
        BlocksCache = 0x40,
        PhotometricLights = 0x80, ///< Lights hand their photometric values too, those of the second version.
        CullingVolumes = 0x2000,
        MeasureTimes = 0x10000,
        TwoPhaseUpdate = 0x20000, ///< Regenerate every view, then display every view, as for partial updates.
    };
    using Options = PvFlags<Option>;

    /// How the views regenerate, as a device decides at the start of each update.
    enum class RegenerationFlag : std::uint32_t {
        Multithreaded = 0x1,
        ForcedPartialUpdate = 0x20,
    };
    using RegenerationFlags = PvFlags<RegenerationFlag>;

    /// How the device may use the threads of the "ThreadPool" service; none at construction.
    enum class Threading : std::uint32_t {
        Regeneration = 0x1,      ///< A view regenerates on as many threads as its "MaxRegenThreads" says.
        ParallelViews = 0x2,     ///< Views that do not overlap are drawn side by side, where the device can.
        LogicalProcessors = 0x4, ///< Thread counts are bounded by the logical processors, not the cores.
    };
    using ThreadingFlags = PvFlags<Threading>;

    /// Milliseconds that the last update took, with Option::MeasureTimes: in all, its two phases when it ran in two
    /// (the screen's being what the whole took beyond the geometry's), and the sum of what the node cache's
    /// containers spent in their updates.
    struct UpdateTimes {
        double total = 0.0;
        double geometry = 0.0;
        double screen = 0.0;
        double containers = 0.0;
    };

    PvGsDevice();
    ~PvGsDevice() override;

    /// The settings of a derived device, by name; null when it has none.
    virtual PvSmartPtr<PvRxDictionary> properties();
    Options options() const { return m_options; }
    void setOptions(Options options, bool on = true) { m_options.set(options, on); }
    RegenerationFlags regenerationFlags() const { return m_regenerationFlags; }
    void setRegenerationFlags(RegenerationFlags flags) { m_regenerationFlags = flags; }
    ThreadingFlags threading() const { return m_threading; }
    /// Whether its views regenerate on several threads: as it decided at the start of the update, or as it was set.
    bool regeneratesOnThreads() const
    {
        return m_threading.has(Threading::Regeneration) || m_regenerationFlags.has(RegenerationFlag::Multithreaded);
    }
    void setThreading(ThreadingFlags flags, bool on = true) { m_threading.set(flags, on); }
    /// Whether views can draw on the device at the same time, each its own area: no device here can.
    virtual bool canDrawViewsInParallel() const { return false; }
    /// How many threads the last screen update drew views on.
    int viewDrawingThreads() const { return m_viewDrawingThreads; }

    /// PvGiContext::dummy() when none was set. The context of every view, too.
    PvGiContext& userGiContext() const { return *m_context; }
    virtual void setUserGiContext(PvGiContext* context);

    // The surface.
    /// Also gives the rectangle to the views that the device holds now.
    virtual void onSize(const PvGsDCRect& rect);
    const PvGsDCRect& deviceRect() const { return m_deviceRect; }
    int width() const;
    int height() const;

    PvColorRef getBackgroundColor() const { return m_backgroundColor; }
    virtual void setBackgroundColor(PvColorRef color);
    /// The colour of each colour index; entry 0 is the background.
    const PvArray<PvColorRef>& logicalPalette() const { return m_palette; }
    virtual void setLogicalPalette(std::span<const PvColorRef> palette);
    /// A picture of the area, in device units, as the device shows it now: of the area's size, 0 where the area
    /// reaches beyond the device. Throws InvalidInput for an area without width or height.
    virtual PvSmartPtr<PvGiRasterImage> getSnapShot(const PvGsDCRect& area);
    /// The same, 0 also outside `within`. NotImplementedYet unless a device overrides it.
    virtual PvSmartPtr<PvGiRasterImage> snapshotWithin(const PvGsDCRect& area, const PvGsDCRect& within);

    // The views, in drawing order. Virtual so that a device that wraps another can keep its views there.
    virtual PvSmartPtr<PvGsView> createView(const PvGsClientViewInfo& info = {});
    /// Both ignore a view that is there already, and throw InvalidInput for one that another device made.
    void addView(PvGsView& view) { insertView(numViews(), view); }
    virtual void insertView(std::size_t index, PvGsView& view);
    /// False when there is no such view.
    virtual bool eraseView(std::size_t index);
    /// Throws InvalidIndex for a view that is not there.
    virtual void eraseView(const PvGsView& view);
    virtual void eraseAllViews();

    virtual std::size_t numViews() const { return m_views.size(); }
    /// Null past the end.
    virtual PvGsView* viewAt(std::size_t index) const;
    virtual const PvArray<PvSmartPtr<PvGsView>>& views() const { return m_views; }
    /// The first whose client calls it overall, or null.
    PvGsView* overallView() const;
    bool isViewportNumberInUse(std::int32_t number) const { return m_viewportNumbers.isTaken(number); }
    /// Whether any view scales its linetypes.
    bool hasScaledLinetypes() const;

    // Bringing it up to date.
    /// Whether every visible view is.
    bool isValid() const;
    bool isWhollyInvalid() const { return m_isWhollyInvalid; }
    /// Normalized. Empty while the device is wholly invalid.
    const PvArray<PvGsDCRect>& invalidRects() const { return m_invalidRects; }
    void invalidate();
    void invalidate(const PvGsDCRect& area);
    /// Forgets the invalid rectangles, and leaves the views as they are.
    void setValid(bool isValid);
    virtual bool supportPartialUpdate() const { return false; }

    /// Draws the invalid views, and answers the area that changed. Nothing when the context aborted the drawing; the
    /// device then stays invalid.
    virtual std::optional<PvGsDCRect> update();
    /// The two phases: regenerating the invalid views, and displaying them.
    virtual void updateGeometry();
    virtual void updateScreen();
    const UpdateTimes& updateTimes() const { return m_times; }
    /// With Option::MeasureTimes: the time that a container took to update, in milliseconds, to the last update's.
    void addContainerUpdateTime(double milliseconds) { m_times.containers += milliseconds; }

    // Models.
    /// A node cache for views of this device to draw through.
    virtual PvSmartPtr<PvGsModel> createModel();
    virtual bool isModelCompatible(const PvGsModel& model) const;
    /// Where the drawables of a model with this render type come in the drawing order.
    virtual std::uint32_t renderTypeOrder(int renderType) const { return static_cast<std::uint32_t>(renderType); }
    /// The render type of drawables without a model.
    virtual int defaultRenderType() const { return 0; }
    /// The temporary graphics over its views; every device has one from the start.
    PvGsTransientManager& transientManager() const { return *m_transients; }
    /// Takes the place of the one it had.
    void setTransientManager(std::unique_ptr<PvGsTransientManager> manager);

    /// What the views of one update share of their sections; null when only one is drawn.
    PvGiSectionGeometryMap* sectionGeometryMap();
    /// What the views of one update learn of the drawables that they may pass over; null when only one is drawn.
    PvGsCullingMemory* cullingMemory() const { return m_cullingMemory.get(); }

protected:
    virtual PvSmartPtr<PvGsView> createViewObject();

private:
    friend class PvGsModule;
    friend class PvGsView;
    friend class PvGsViewDrawScheduler;
    class UpdateSharing;

    /// Draws an invalid view that shows on the device; it counts as drawn unless its drawing throws or the context
    /// aborted it.
    void drawViewScreen(PvGsView& view);
    /// One that is invisible or off the device only takes the context's state.
    void passViewScreen(PvGsView& view);
    bool drawsViewsInParallel() const;

    bool isAborted() const { return m_context->regenAbort(); }
    void invalidateAreaOf(const PvGsView& view);
    void mergeInvalidRect(PvGsDCRect area);
    void updateInTwoPhases();
    void updateViewByView();
    void onViewDestroyed(PvGsView& view);

    PvSmartPtr<PvGsModule> m_module;
    PvSmartPtr<PvGiContext> m_context;
    Options m_options;
    RegenerationFlags m_regenerationFlags;
    ThreadingFlags m_threading;
    int m_viewDrawingThreads = 1;

    PvGsDCRect m_deviceRect;
    PvColorRef m_backgroundColor = 0;
    PvArray<PvColorRef> m_palette;

    PvArray<PvSmartPtr<PvGsView>> m_views;
    std::unique_ptr<PvGsTransientManager> m_transients;
    /// Every living view that the device made, added or not.
    PvArray<PvGsView*> m_createdViews;
    PvSlotManager m_viewportNumbers;

    bool m_isWhollyInvalid = true;
    PvArray<PvGsDCRect> m_invalidRects;
    UpdateTimes m_times;

    bool m_sharesSections = false;
    PvSmartPtr<PvGiSectionGeometryMap> m_sectionGeometry;
    std::unique_ptr<PvGsCullingMemory> m_cullingMemory;
};
