#include "kernel/gi/conveyor/PvGiSelectProc.h"

#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/polygons/PvGeRing.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"

#include <algorithm>
#include <cmath>
#include <optional>

PV_DEFINE_CLASS(PvGiSelectProc);

namespace {

namespace Mark = PvGiSelectMark;

double cross(const PvGeVector2d& a, const PvGeVector2d& b)
{
    return a.x * b.y - a.y * b.x;
}

PvGePoint2d flat(const PvGePoint3d& p)
{
    return {p.x, p.y};
}

/// Where along a-b it meets c-d, as a parameter from 0 at a to 1 at b. Overlapping collinear segments meet where
/// their common part begins.
std::optional<double> meetSegments(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c,
                                   const PvGePoint2d& d)
{
    constexpr double tol = kPvEpsilon;
    const PvGeVector2d r = b - a;
    const PvGeVector2d s = d - c;
    const PvGeVector2d ac = c - a;
    const double denominator = cross(r, s);
    const double lengths = r.length() * s.length();
    if (std::abs(denominator) > tol * lengths && lengths > 0.0) {
        const double t = cross(ac, s) / denominator;
        const double u = cross(ac, r) / denominator;
        const double tolT = tol / r.length();
        const double tolU = tol / s.length();
        if (t < -tolT || t > 1.0 + tolT || u < -tolU || u > 1.0 + tolU)
            return std::nullopt;
        return std::clamp(t, 0.0, 1.0);
    }

    // Parallel, or one of them a point: they meet only along one line.
    const double rr = r.dotProduct(r);
    const double ss = s.dotProduct(s);
    if (rr == 0.0 && ss == 0.0)
        return a.distanceTo(c) <= tol ? std::optional(0.0) : std::nullopt;
    if (rr == 0.0) {
        const double u = std::clamp((a - c).dotProduct(s) / ss, 0.0, 1.0);
        return a.distanceTo(c + s * u) <= tol ? std::optional(0.0) : std::nullopt;
    }
    if (std::abs(cross(ac, r)) > tol * std::sqrt(rr))
        return std::nullopt;
    const double t0 = ac.dotProduct(r) / rr;
    const double t1 = (d - a).dotProduct(r) / rr;
    const double low = std::min(t0, t1);
    const double high = std::max(t0, t1);
    const double tolT = tol / std::sqrt(rr);
    if (high < -tolT || low > 1.0 + tolT)
        return std::nullopt;
    return std::clamp(low, 0.0, 1.0);
}

/// Where the line from `base` along `direction` meets c-d, as a parameter along the direction.
std::optional<double> meetLine(const PvGePoint2d& base, const PvGeVector2d& direction, const PvGePoint2d& c,
                               const PvGePoint2d& d)
{
    const PvGeVector2d s = d - c;
    const double denominator = cross(direction, s);
    const PvGeVector2d bc = c - base;
    if (std::abs(denominator) <= kPvEpsilon * direction.length() * s.length()) {
        // Parallel: only a line along the edge meets it.
        if (std::abs(cross(bc, direction)) > kPvEpsilon * direction.length())
            return std::nullopt;
        return bc.dotProduct(direction) / direction.dotProduct(direction);
    }
    const double u = cross(bc, direction) / denominator;
    const double tolU = kPvEpsilon / std::max(s.length(), kPvTiny);
    if (u < -tolU || u > 1.0 + tolU)
        return std::nullopt;
    return cross(bc, s) / denominator;
}

/// z of the triangle's plane above (x, y); none when the plane stands upright.
double planeDepth(const PvGePoint3d& a, const PvGePoint3d& b, const PvGePoint3d& c, const PvGePoint2d& at, double none)
{
    const PvGeVector3d n = (b - a).crossProduct(c - a);
    if (pvIsZero(n.z, kPvEpsilon * std::max(n.length(), kPvTiny)))
        return none;
    return a.z - (n.x * (at.x - a.x) + n.y * (at.y - a.y)) / n.z;
}

/// A path of PvGiPathNode built from saved steps, top first, for as long as it lives.
class SavedPath
{
public:
    template <class Element>
    explicit SavedPath(const Element& leaf)
    {
        std::vector<const Element*> steps;
        for (const Element* step = &leaf; step && step->parent; step = step->parent)
            steps.push_back(step);
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
            m_nodes.push_back(std::make_unique<PvGiPathNode>(m_head, (*step)->drawable, (*step)->drawableId));
            m_nodes.back()->setAttributes((*step)->attributes);
            m_nodes.back()->setSelectionMarker((*step)->selectionMarker);
            m_nodes.back()->addSelectMarks((*step)->marks);
        }
    }
    SavedPath(const SavedPath&) = delete;
    SavedPath& operator=(const SavedPath&) = delete;
    ~SavedPath()
    {
        while (!m_nodes.empty())
            m_nodes.pop_back();
    }

    const PvGiPathNode& leaf() const { return *m_head; }
    /// Puts the marks that the reactor set back into the steps.
    template <class Element>
    void saveMarks(Element& leaf) const
    {
        Element* step = &leaf;
        for (const PvGiPathNode* node = m_head; node && step; node = node->parent(), step = step->parent)
            step->marks = node->selectMarks();
    }

private:
    PvGiPathNode* m_head = nullptr;
    std::vector<std::unique_ptr<PvGiPathNode>> m_nodes;
};

} // namespace

bool pvGiNotifySelected(const PvGiViewport* viewport, SelectionReactor& reactor)
{
    PvGiPathNode* head = nullptr;
    const PvGiPathNode empty(head, nullptr, nullptr);
    try {
        return reactor.selected(empty, viewport ? *viewport : PvGiViewport::dummy()) != SelectionReactor::kNoPaths;
    } catch (...) {
        return true;
    }
}

PvSmartPtr<PvGiSelectProc> PvGiSelectProc::createObject()
{
    return pvCreateRegistered<PvGiSelectProc>(kClassName);
}

PvGiSelectProc::PvGiSelectProc() = default;
PvGiSelectProc::~PvGiSelectProc() = default;

bool PvGiSelectProc::isWindow() const
{
    return m_mode == PvGiSelectionMode::Window || m_mode == PvGiSelectionMode::WindowPolygon;
}

bool PvGiSelectProc::isPolygon() const
{
    return m_mode == PvGiSelectionMode::WindowPolygon || m_mode == PvGiSelectionMode::CrossingPolygon;
}

std::size_t PvGiSelectProc::edgeCount() const
{
    if (m_points.size() < 2)
        return 0;
    return isFence() ? m_points.size() - 1 : m_points.size();
}

const PvGiPathNode* PvGiSelectProc::currentNode()
{
    return drawContext() ? drawContext()->currentPath() : nullptr;
}

const PvGiViewport* PvGiSelectProc::viewport() const
{
    return drawContext() ? &drawContext()->viewport() : nullptr;
}

bool PvGiSelectProc::setSelection(std::span<const PvGePoint2d> points, PvGiSelectionMode mode,
                                  SelectionReactor* reactor)
{
    m_mode = mode;
    m_reactor = reactor;
    m_points.clear();
    m_isRectangle = false;
    m_collectsPoints = false;
    m_isStopped = false;

    if (mode == PvGiSelectionMode::Point) {
        m_mode = PvGiSelectionMode::Crossing;
        if (!drawContext() || drawContext()->renderMode() != PvGiRenderMode::Optimized2d) {
            m_collectsPoints = true;
            clearHits();
        }
    }

    m_box = PvGeExtents2d();
    if (points.size() == 2 && (m_mode == PvGiSelectionMode::Window || m_mode == PvGiSelectionMode::Crossing)) {
        const PvGePoint2d& p0 = points[0];
        const PvGePoint2d& p1 = points[1];
        m_points = {p0, {p0.x, p1.y}, p1, {p1.x, p0.y}};
        m_isRectangle = true;
    } else {
        m_points.assign(points.begin(), points.end());
    }
    m_box.addPoints(m_points);

    m_reactorTakesPaths = reactor && pvGiNotifySelected(viewport(), *reactor);
    return m_reactorTakesPaths;
}

void PvGiSelectProc::selection(PvArray<PvGePoint2d>& points, PvGiSelectionMode& mode) const
{
    points = m_points;
    mode = m_collectsPoints ? PvGiSelectionMode::Point : m_mode;
}

void PvGiSelectProc::setDrawContext(PvGiConveyorContext* context)
{
    PvGiGeometrySimplifier::setDrawContext(context);
    m_viewRenderMode = context ? context->renderMode() : PvGiRenderMode::Optimized2d;
    switch (m_viewRenderMode) {
    case PvGiRenderMode::Optimized2d:
        m_collectsPoints = false;
        setSimplifierRenderMode(PvGiRenderMode::Wireframe);
        break;
    case PvGiRenderMode::Wireframe: break;
    default: setSimplifierRenderMode(PvGiRenderMode::FlatShaded); break;
    }
}

// The tests.

bool PvGiSelectProc::allInside(std::span<const PvGePoint3d> points)
{
    const PvGeTolerance& tol = PvGeGlobals::tolerance;
    const bool inside =
        std::all_of(points.begin(), points.end(), [&](const PvGePoint3d& p) { return m_box.contains(flat(p), tol); });
    if (inside && !isWindow()) {
        if (m_collectsPoints) {
            for (const PvGePoint3d& p : points)
                collect(p.z);
        } else {
            mark();
        }
    }
    return inside;
}

void PvGiSelectProc::testPolyline(std::span<const PvGePoint3d> points)
{
    const PvGiPathNode* node = currentNode();
    if (!node || (node->selectMarks() & Mark::kDecided) || m_isStopped)
        return;
    node->addSelectMarks(Mark::kTested | Mark::kTestedInside);

    const std::size_t edges = edgeCount();
    bool crossed = false;
    for (std::size_t k = 1; k < points.size(); ++k) {
        const PvGePoint2d a = flat(points[k - 1]);
        const PvGePoint2d b = flat(points[k]);
        PvGeExtents2d segmentBox;
        segmentBox.addPoint(a);
        segmentBox.addPoint(b);
        if (segmentBox.isDisjoint(m_box, PvGeGlobals::tolerance))
            continue;
        for (std::size_t edge = 0; edge < edges; ++edge) {
            const std::optional<double> t = meetSegments(a, b, edgeStart(edge), edgeEnd(edge));
            if (!t)
                continue;
            crossed = true;
            if (!m_collectsPoints)
                return mark();
            collect(points[k - 1].z + *t * (points[k].z - points[k - 1].z));
        }
    }
    if (crossed || isFence() || points.empty() || (isPolygon() && m_points.size() < 3) || m_points.size() < 3)
        return;

    if (m_collectsPoints) {
        for (const PvGePoint3d& p : points) {
            if (pvgePointInPolygon(flat(p), m_points) == PvGeContainment::Inside)
                collect(p.z);
        }
        return;
    }
    const bool outside = pvgePointInPolygon(flat(points.front()), m_points) == PvGeContainment::Outside;
    if (isWindow() == outside)
        mark();
}

void PvGiSelectProc::testTriangle(const PvGePoint3d& a, const PvGePoint3d& b, const PvGePoint3d& c)
{
    testPolyline(std::array{a, b, c, a});
    if (m_viewRenderMode == PvGiRenderMode::Optimized2d || isWindow())
        return;
    const PvGiPathNode* node = currentNode();
    if (!node || (node->selectMarks() & Mark::kDecided) || m_isStopped)
        return;
    const std::array triangle{flat(a), flat(b), flat(c)};
    for (const PvGePoint2d& point : m_points) {
        if (pvgePointInPolygon(point, triangle) == PvGeContainment::Outside)
            continue;
        if (!m_collectsPoints)
            return mark();
        collect(planeDepth(a, b, c, point, kNoDepth));
    }
}

void PvGiSelectProc::testLine(const PvGePoint3d& base, const PvGeVector3d& direction, bool isRay)
{
    const PvGiPathNode* node = currentNode();
    if (!node || (node->selectMarks() & Mark::kDecided) || m_isStopped)
        return;
    const PvGeVector2d along{direction.x, direction.y};
    if (along.isZeroLength())
        return;
    for (std::size_t edge = 0; edge < edgeCount(); ++edge) {
        const std::optional<double> t = meetLine(flat(base), along, edgeStart(edge), edgeEnd(edge));
        if (!t || (isRay && *t < 0.0))
            continue;
        if (!m_collectsPoints)
            return mark();
        collect(base.z + *t * direction.z);
    }
}

// What meeting the area does.

void PvGiSelectProc::mark()
{
    const PvGiPathNode* node = currentNode();
    if (!node)
        return;
    if (m_collectsPoints)
        return collect(kNoDepth);
    if (isWindow()) {
        node->addSelectMarks(Mark::kOutside | Mark::kOutsideHere);
        const PvGiAttributes compound = PvGiAttributes(PvGiAttribute::Container) | PvGiAttribute::Compound;
        if (!m_reactorTakesPaths && !node->attributes().has(compound))
            node->addSelectMarks(Mark::kDecided);
        return;
    }
    if (!m_reactor)
        return;
    std::uint32_t answer = m_reactor->selected(*node, viewport() ? *viewport() : PvGiViewport::dummy());
    if (answer & SelectionReactor::kNoPaths)
        answer = m_reactor->selected(*node);
    if (answer & SelectionReactor::kSkipDrawable)
        node->addSelectMarks(Mark::kDecided);
    if (answer & SelectionReactor::kStop) {
        node->addSelectMarks(Mark::kStopped);
        m_isStopped = true;
    }
}

PvGiSelectProc::PathSaverElement& PvGiSelectProc::PathSaverElement::child(const PvGiPathNode& node)
{
    for (const auto& kept : children) {
        if (kept->drawableId == node.drawableId() && kept->drawable == node.drawable())
            return *kept;
    }
    auto made = std::make_unique<PathSaverElement>();
    made->parent = this;
    made->drawable = node.drawable();
    made->drawableId = node.drawableId();
    made->attributes = node.attributes();
    made->selectionMarker = node.selectionMarker();
    children.push_back(std::move(made));
    return *children.back();
}

void PvGiSelectProc::collect(double depth)
{
    const PvGiPathNode* node = currentNode();
    if (!node)
        return;

    // The element of the same path, found without building anything.
    std::vector<const PvGiPathNode*> chain;
    for (const PvGiPathNode* step = node; step; step = step->parent())
        chain.push_back(step);
    const PvGiMarker marker = node->selectionMarker();
    if (m_current.element && m_current.selectionMarker == marker) {
        const PathSaverElement* element = m_current.element;
        bool same = true;
        for (const PvGiPathNode* step : chain) {
            if (!element || element->drawable != step->drawable() || element->drawableId != step->drawableId()) {
                same = false;
                break;
            }
            element = element->parent;
        }
        if (same && element == &m_root) {
            // The nearest point of the drawable counts: nearer is larger in z.
            m_current.depth = std::max(m_current.depth, depth);
            return;
        }
    }

    if (m_current.element)
        m_hits.push_back(m_current);
    PathSaverElement* element = &m_root;
    for (auto step = chain.rbegin(); step != chain.rend(); ++step)
        element = &element->child(**step);
    m_current = {element, marker, depth};
}

std::uint32_t PvGiSelectProc::report(const PvGiPathNode& node, bool olderFormToo)
{
    if (!m_reactor)
        return SelectionReactor::kContinue;
    std::uint32_t answer = m_reactor->selected(node, viewport() ? *viewport() : PvGiViewport::dummy());
    if (olderFormToo && (answer & SelectionReactor::kNoPaths))
        answer = m_reactor->selected(node);
    if ((answer & SelectionReactor::kNoPaths) == 0 && (answer & SelectionReactor::kStop)) {
        node.addSelectMarks(Mark::kStopped);
        m_isStopped = true;
    }
    return answer;
}

void PvGiSelectProc::check(std::uint32_t flags)
{
    if (m_collectsPoints) {
        if (flags & kEndOfPass)
            reportCollected();
        return;
    }
    if (flags & kEndOfPass)
        return;
    const PvGiPathNode* node = currentNode();
    if (!node)
        return;

    const PvGiAttributes compound = PvGiAttributes(PvGiAttribute::Container) | PvGiAttribute::Compound;
    std::uint32_t marks = node->selectMarks();
    if ((marks & Mark::kDecided) && node->attributes().has(compound))
        return;
    if (marks & Mark::kReportAlways) {
        report(*node, true);
        marks |= Mark::kOutside;
    }
    const bool inside = (marks & Mark::kTestedInside) && !(marks & Mark::kOutsideHere);

    if (flags & kNestedEnd) {
        if (isWindow() && inside)
            report(*node, false);
        node->clearSelectMarks(Mark::kTestedInside | Mark::kOutsideHere);
        return;
    }

    if (isWindow()) {
        bool insideCompound = false;
        for (const PvGiPathNode* parent = node->parent(); parent; parent = parent->parent())
            insideCompound = insideCompound || parent->attributes().has(PvGiAttribute::Compound);
        if (inside)
            report(*node, !((marks & Mark::kOutside) || insideCompound));
        if (marks & Mark::kTested) {
            for (const PvGiPathNode* parent = node->parent(); parent; parent = parent->parent())
                parent->addSelectMarks(Mark::kTested);
        }
    }
    if (marks & Mark::kOutside) {
        for (const PvGiPathNode* parent = node->parent(); parent; parent = parent->parent())
            parent->addSelectMarks(Mark::kOutside);
    }
}

void PvGiSelectProc::reportCollected()
{
    if (m_current.element)
        m_hits.push_back(m_current);
    std::stable_sort(m_hits.begin(), m_hits.end(), [](const Hit& a, const Hit& b) { return a.depth > b.depth; });

    for (const Hit& hit : m_hits) {
        if (!m_reactor)
            break;
        bool decided = false;
        for (const PathSaverElement* step = hit.element; step && step != &m_root; step = step->parent)
            decided = decided || (step->marks & Mark::kDecided);
        if (decided)
            continue;

        hit.element->selectionMarker = hit.selectionMarker;
        const SavedPath path(*hit.element);
        std::uint32_t answer = m_reactor->selected(path.leaf(), viewport() ? *viewport() : PvGiViewport::dummy());
        if (answer & SelectionReactor::kNoPaths) {
            answer = m_reactor->selected(path.leaf());
            path.saveMarks(*hit.element);
            bool stopped = false;
            for (const PathSaverElement* step = hit.element; step && step != &m_root; step = step->parent)
                stopped = stopped || (step->marks & Mark::kStopped);
            if (stopped) {
                m_isStopped = true;
                break;
            }
            continue;
        }
        path.saveMarks(*hit.element);
        if (answer & SelectionReactor::kSkipDrawable)
            hit.element->marks |= Mark::kDecided;
        if (answer & SelectionReactor::kStop) {
            m_isStopped = true;
            break;
        }
    }
    clearHits();
}

void PvGiSelectProc::clearHits()
{
    m_root.children.clear();
    m_hits.clear();
    m_current = {};
}

// The primitives.

void PvGiSelectProc::polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                  const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    const PvGiPathNode* node = currentNode();
    if (node && (node->selectMarks() & Mark::kDecided))
        return;
    PvGiGeometrySimplifier::polylineProc(points, normal, extrusion, baseMarker);
}

void PvGiSelectProc::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                 const PvGeVector3d* extrusion)
{
    const PvGiPathNode* node = currentNode();
    if (node && (node->selectMarks() & Mark::kDecided))
        return;
    PvGiGeometrySimplifier::polygonProc(points, normal, extrusion);
}

void PvGiSelectProc::xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    testLine(base, direction, false);
}

void PvGiSelectProc::rayProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    testLine(base, direction, true);
}

void PvGiSelectProc::shellProc(const PvGiShell& shell)
{
    const PvGiPathNode* node = currentNode();
    if (node && (node->selectMarks() & Mark::kDecided))
        return;
    if (m_isRectangle && node && allInside(shell.vertices)) {
        node->addSelectMarks(Mark::kTested | Mark::kTestedInside);
        return;
    }
    PvGiGeometrySimplifier::shellProc(shell);
}

void PvGiSelectProc::textProc(const PvGiText& text)
{
    const PvGiPathNode* node = currentNode();
    if (node && (node->selectMarks() & Mark::kDecided))
        return;
    if (m_isRectangle && node && text.extents && !text.raw && text.extents->isValidExtents()) {
        const PvGePoint3d& low = text.extents->minPoint();
        const PvGePoint3d& high = text.extents->maxPoint();
        const auto corner = [&](double x, double y) { return text.position + text.u * x + text.v * y; };
        const std::array corners{corner(low.x, low.y), corner(high.x, low.y), corner(high.x, high.y),
                                 corner(low.x, high.y)};
        if (allInside(corners)) {
            node->addSelectMarks(Mark::kTested | Mark::kTestedInside);
            return;
        }
    }
    PvGiGeometrySimplifier::textProc(text);
}

bool PvGiSelectProc::ttfCharProc(char32_t, const PvGePoint3d&, const PvGeBoundBlock3d* block)
{
    const PvGiPathNode* node = currentNode();
    if (isWindow() && node && (node->selectMarks() & Mark::kOutside))
        return true;
    if (!block || block->isEmpty())
        return false;
    const PvGeExtents2d box(flat(block->minPoint()), flat(block->maxPoint()));
    if (!box.isDisjoint(m_box, PvGeGlobals::tolerance))
        return false;
    if (isWindow())
        mark();
    return true;
}

void PvGiSelectProc::outputPolyline(std::span<const PvGePoint3d> points)
{
    testPolyline(points);
}

void PvGiSelectProc::outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d*)
{
    const auto at = [&](std::size_t corner) { return pvGiEntry(vertexList(), corners[corner]); };
    testTriangle(at(0), at(1), at(2));
}
