/// Finds the entities whose boxes meet a shape, without looking at the others.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/runtime/threads/PvMutexAux.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class PvSiEntity
{
public:
    virtual ~PvSiEntity() = default;
    virtual std::optional<PvGeExtents3d> extents() const = 0;
};

/// What a query looks for. A planar test ignores z.
class PvSiShape
{
public:
    virtual ~PvSiShape() = default;
    virtual bool contains(const PvGeExtents3d& box, bool planar, const PvGeTolerance& tol) const = 0;
    virtual bool intersects(const PvGeExtents3d& box, bool planar, const PvGeTolerance& tol) const = 0;
};

class PvSiBox final : public PvSiShape
{
public:
    explicit PvSiBox(const PvGeExtents3d& box) : m_box(box) {}

    bool contains(const PvGeExtents3d& box, bool planar, const PvGeTolerance& tol) const override;
    bool intersects(const PvGeExtents3d& box, bool planar, const PvGeTolerance& tol) const override;

private:
    PvGeExtents3d m_box;
};

class PvSiVisitor
{
public:
    virtual ~PvSiVisitor() = default;
    /// `whollyInside` may be false for an entity that is.
    virtual void visit(PvSiEntity& entity, bool whollyInside) = 0;
};

struct PvSiSettings {
    bool planar = false;
    int maxDepth = 30;
    std::size_t maxNodeEntries = 20;
    double tolerance = kPvEpsilon;
    /// While several threads run: insert, remove and clear take the index's lock, and so does bringing the tree up
    /// to date for a question.
    bool locksModifications = false;
    bool locksQueries = false;
};

/// A tree over a cube, halved along each axis in turn. An entity lies at the deepest node whose halves it does not
/// straddle. Entities are collected until the first question, so that the cube is known before the tree is built.
///
/// It does not own the entities, and takes their boxes once. Those without a usable box meet every query. Once it is
/// up to date, any number of threads may query it; with `locksQueries`, they may also ask it first.
class PvSiSpatialIndex
{
public:
    explicit PvSiSpatialIndex(const PvSiSettings& settings = {}) : m_settings(settings) {}
    PvSiSpatialIndex(const PvSiSpatialIndex&) = delete;
    PvSiSpatialIndex& operator=(const PvSiSpatialIndex&) = delete;

    void insert(PvSiEntity& entity);
    /// Quick as long as the entity's box has not changed; then it looks everywhere. False when it was not there.
    bool remove(PvSiEntity& entity);
    /// Forgets every entity: the next insertions are collected again until a question.
    void clear();
    void bringUpToDate();

    void query(const PvSiShape& shape, PvSiVisitor& visitor);
    /// The cube; nothing when no entity has a usable box.
    std::optional<PvGeExtents3d> extents();

    // Limits for the entities inserted from now on.
    int maxDepth() const { return m_settings.maxDepth; }
    /// Clamped to 0 to 255.
    void setMaxDepth(int depth);
    std::size_t maxNodeEntries() const { return m_settings.maxNodeEntries; }
    /// Clamped to 0 to 255.
    void setMaxNodeEntries(std::size_t count);

    struct Tolerance {
        /// As given: for the root cube and the shapes' tests.
        double given;
        /// For the tests against the halving positions: the given one times the cube's largest coordinate.
        double effective;
    };
    /// Once the tree is up to date.
    Tolerance tolerance();

private:
    enum Side { kLower, kUpper, kStraddles };

    struct Entry {
        PvSiEntity* entity;
        PvGeExtents3d box;
    };

    struct Node {
        std::vector<Entry> entries;
        std::unique_ptr<std::array<Node, 2>> children;

        bool isEmpty() const { return entries.empty() && !children; }
    };

    /// The part of space that a node stands for, and the axis along which it is halved.
    struct Cell {
        PvGeExtents3d box;
        int axis = 0;
        int depth = 0;
    };

    int axisCount() const { return m_settings.planar ? 2 : 3; }
    Cell half(const Cell& cell, int side) const;
    Side sideOf(const PvGeExtents3d& box, const Cell& cell) const;

    void makeCubic();
    void updateTolerance();
    void growTowards(const PvGeExtents3d& box);
    void collapseRoot();
    void insertBelow(Node& node, const Cell& cell, const Entry& entry);
    bool removeBelow(Node& node, const Cell& cell, const PvSiEntity& entity, const PvGeExtents3d* box);
    void queryBelow(const Node& node, const Cell& cell, const PvSiShape& shape, PvSiVisitor& visitor) const;
    static void visitAll(const Node& node, PvSiVisitor& visitor);

    PvSiSettings m_settings;
    Node m_root;
    Cell m_rootCell;
    std::vector<Entry> m_pending;
    std::vector<PvSiEntity*> m_unplaced;
    double m_effectiveTolerance = 0;
    PvMutexAux m_lock;
};
