/// A cache of recorded graphics, as far as devices, views and vectorizers deal with it.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiDrawable.h"
#include "kernel/gs/model/PvGsLocalIds.h"

class PvGsBaseVectorizer;
class PvGsDevice;

/// Views draw without one too; a model only spares them asking the drawables again.
class PvGsModel : public PvRxObject
{
    PV_DECLARE_CLASS(PvGsModel, PvRxObject);

    PvGsLocalIds& localIds() const { return *m_localIds; }

    // What the vectorizer applies while it draws the model's drawables.
    /// The render type that the vectorizer is given; through the device, it also decides where the model's drawables
    /// come in a view's drawing order.
    virtual int transientKind() const = 0;
    /// None leaves the mode to the view.
    virtual PvGiRenderMode renderModeOverride() const = 0;
    /// From the model's space to the world.
    virtual const PvGeMatrix3d& transform() const = 0;
    /// The device of the first view that draws the model, or null.
    virtual const PvGsDevice* referenceDevice() const = 0;

    // The nodes, which the model owns.
    virtual PvSmartPtr<PvGiDrawable> openDrawable(PvDbStub* id) = 0;
    virtual PvGsNode* getCachedNodeOrCreate(PvGiDrawable& drawable) = 0;
    /// The node that keeps what the drawable recorded, or null.
    virtual const PvGsNode* findNode(const PvGiDrawable& drawable) const = 0;
    /// The node leaves the model, which destroys it.
    virtual void detachNode(PvGsNode& node) = 0;
    /// Both are brought up to date for the vectorizer's view. Null when the id does not open.
    virtual PvGsNode* layerNode(PvDbStub* layerId, PvGsBaseVectorizer& vectorizer) = 0;
    virtual PvGsNode* materialNode(PvDbStub* materialId, PvGsBaseVectorizer& vectorizer) = 0;

    // What the drawing tells of its drawables.
    /// A drawable was added to the one of `parentId`, which lists what it holds again if it is a node here.
    virtual void onAdded(const PvGiDrawable& drawable, PvDbStub* parentId) = 0;
    /// What is kept of the drawable is taken from it again.
    virtual void onModified(const PvGiDrawable& drawable) = 0;
    /// The drawable's node goes, and with it what was recorded with its help.
    virtual void onErased(const PvGiDrawable& drawable) = 0;

    // The views. There is one reference for each drawable of the model that a view holds.
    virtual void attachView(PvGsView& view) = 0;
    virtual void detachView(PvGsView& view) = 0;
    /// Drops the graphics for that view which depend on any of these facts.
    virtual void invalidateViewports(PvGsView& view, PvGiViewDependencies changed) = 0;
    /// Compares the view with what it was at its last regeneration, and drops the graphics that no longer hold.
    virtual void updateViewProps(PvGsView& view) = 0;
    virtual bool isViewPropsInvalid(std::int32_t localId) const = 0;
    virtual void setViewPropsValid(std::int32_t localId) = 0;
    virtual bool keepsViewState(std::int32_t localId) const = 0;

private:
    PvSmartPtr<PvGsLocalIds> m_localIds = pvCreate<PvGsLocalIds>();
};
