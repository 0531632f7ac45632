/// A device for tests: it keeps what each of its views draws.
#pragma once

#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "tests/kernel/gi/RecordingGeometry.h"

#include <string>

/// What a RecordingDevice is to be like. Set these before its first update.
struct RecordingSettings {
    enum class Space { World, Eye, Device };

    Space space = Space::World;
    /// Curves, text and wide polylines arrive as the polylines and polygons that a real device would draw.
    bool simplifies = false;
    bool hasDepth = false;
    bool hasMetafiles = false;
    bool updatesPartially = false;
};

struct RecordedMetafile : PvRxObject {
    std::vector<RecordedPrimitive> primitives;
};

class RecordingView : public PvGsView
{
public:
    explicit RecordingView(const RecordingSettings& settings) : settings(settings) {}

    const RecordingSettings& settings;
    /// What the last display drew.
    RecordingGeometry drawn;
    /// One for each primitive that went straight to `drawn`, if the device has a palette.
    std::vector<PvPsPlotStyleData> plotStyles;
    /// The same for its width in pixels and for whether it was highlighted, with or without a palette.
    std::vector<int> pixelWidths;
    std::vector<bool> highlights;
    int displayCount = 0;

    std::optional<PvGsDepthRange> depthRange() const override;

protected:
    std::unique_ptr<PvGsBaseVectorizer> createVectorizer() override;
};

class RecordingDevice : public PvGsDevice, public RecordingSettings
{
public:
    /// A view that is added, on a device of that size with Y upwards. It looks down on the origin, a unit to a pixel.
    RecordingView& addTopView(int width = 100, int height = 100, const PvGsClientViewInfo& info = {});
    RecordingView& recordingView(std::size_t index = 0) const { return static_cast<RecordingView&>(*views()[index]); }

    bool supportPartialUpdate() const override { return updatesPartially; }

protected:
    PvSmartPtr<PvGsView> createViewObject() override { return pvCreate<RecordingView>(*this); }
};
