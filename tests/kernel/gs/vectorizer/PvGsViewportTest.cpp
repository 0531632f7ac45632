// A view as the stages of a conveyor see it through its viewport: the scale of line styles that the view scales.
#include "kernel/gs/vectorizer/PvGsViewport.h"

#include "kernel/gi/linetypes/PvGiDgLinetyperImpl.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gtest/gtest.h>

namespace {

using Component = PvGiDgLinetypeComponent;
using Stroke = PvGiDgLinetypeStroke;
using Spans = std::vector<std::pair<double, double>>;

/// A line style of the components.
struct DgnStyle : TestDrawable {
    PvArray<Component> components;

    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (auto* traits = pvGiTraitsCast<PvGiDgLinetypeTraits>(target))
            traits->setComponents(components);
        return PvGiAttribute::LinetypeDgn;
    }
};

/// Draws for the view, whose viewport it shows the stages.
class OfTheView : public PvGiBaseVectorizer
{
public:
    explicit OfTheView(const PvGsView& view) : m_view(view), m_viewport(view, modelToView(), *this) {}

    const PvGsView* gsView() const override { return &m_view; }
    const PvGiViewport& viewport() const override { return m_viewport; }

private:
    const PvGsView& m_view;
    PvGsViewport m_viewport;
};

/// Where each polyline that the style laid along a line 32 long starts and ends along X.
Spans dashesAlongALine(PvGiDgLinetyperImpl& stage, RecordingGeometry& output)
{
    output.primitives.clear();
    stage.activeGeometry().polylineProc(std::vector<PvGePoint3d>{{0, 0, 0}, {32, 0, 0}}, nullptr, nullptr, -1);
    Spans spans;
    for (const RecordedPrimitive& primitive : output.primitives)
        spans.emplace_back(primitive.points.front().x, primitive.points.back().x);
    return spans;
}

/// A component scaled by the view takes the field's width for the whole width of the device, or the view's linetype
/// scale multiplier, and either over the view's alternate multiplier.
TEST(PvGsViewport, ALineStyleScaledByTheViewTakesTheFieldOverTheViewportsWidthAndTheAlternateMultiplier)
{
    const PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView(100, 100);
    // Half of the device across and all of it up: a field 2 wide and 4 high keeps its shape.
    view.setViewport({0.5, 0.0}, {1.0, 1.0});
    view.setView({0, 0, 1}, {}, PvGeVector3d::kYAxis, 2, 4);
    view.setLinetypeScaleMultiplier(3);
    TestContext context;
    OfTheView drawn(view);
    drawn.setGiContext(&context);
    PvGiDgLinetyperImpl stage;
    RecordingGeometry output;
    stage.setDrawContext(&drawn);
    stage.setDeviation(PvGiDeviationTable{1e-4, 1e-4, 1e-4, 1e-4, 1e-4});
    stage.setDestGeometry(output);
    output.setContext(&drawn);

    const Stroke dash{.flags = Stroke::kDash, .length = 1};
    const Stroke gap{.length = 1};
    DgnStyle style;
    const struct {
        const char* what;
        std::uint32_t flags;
        double alternate;
        Spans dashes;
    } cases[] = {
        {"the field over the viewport's width",
         Component::kViewScaled | Component::kFieldWidthScaled,
         1,
         {{0, 4}, {8, 12}, {16, 20}, {24, 28}}},
        {"and over the alternate multiplier",
         Component::kViewScaled | Component::kFieldWidthScaled,
         2,
         {{0, 2}, {4, 6}, {8, 10}, {12, 14}, {16, 18}, {20, 22}, {24, 26}, {28, 30}}},
        {"the view's multiplier over the alternate one", Component::kViewScaled, 0.5, {{0, 6}, {12, 18}, {24, 30}}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        view.setAlternateLinetypeScaleMultiplier(each.alternate);
        // Two strokes scaled by the field, or two components, let the view scale the style.
        style.components = {{.flags = each.flags, .length = 1, .strokes = {dash, gap}}, {.length = 1}};
        stage.clearCache();
        stage.setLinetype(style.id(), 1.0, 0.0);
        EXPECT_EQ(dashesAlongALine(stage, output), each.dashes);
    }
}

} // namespace
