/// The plumbing of a conveyor: outputs that point at a destination, and the nodes that several of them can feed.
#pragma once

#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"

#include <vector>

/// Where geometry leaves a producer. Used as it stands, it is the entry point of a chain.
class PvGiConveyorOutput
{
public:
    PvGiConveyorOutput() = default;
    PvGiConveyorOutput(const PvGiConveyorOutput&) = delete;
    PvGiConveyorOutput& operator=(const PvGiConveyorOutput&) = delete;
    virtual ~PvGiConveyorOutput() = default;

    PvGiConveyorGeometry& destGeometry() const { return *m_destination; }
    bool isConnected() const { return m_destination != &PvGiEmptyGeometry::instance(); }

    void setDestGeometry(PvGiConveyorGeometry& destination)
    {
        m_destination = &destination;
        onDestinationChanged();
    }
    void disconnect() { setDestGeometry(PvGiEmptyGeometry::instance()); }

protected:
    virtual void onDestinationChanged() {}

private:
    PvGiConveyorGeometry* m_destination = &PvGiEmptyGeometry::instance();
};

/// A link in a chain: it keeps its sources pointed at inputGeometry(). A stage derives from this class and from
/// PvGiConveyorGeometry, and answers itself while it has work to do and its destination while it has none, so that an
/// idle stage costs nothing.
///
/// A node owns neither its sources nor its destination. Remove a source that ends before the node does.
class PvGiConveyorNode : public PvGiConveyorOutput
{
public:
    void addSourceNode(PvGiConveyorOutput& source);
    /// Leaves the source disconnected. Ignores one that is not a source.
    void removeSourceNode(PvGiConveyorOutput& source);

protected:
    virtual PvGiConveyorGeometry& inputGeometry() = 0;
    /// To be called when inputGeometry() has a new answer.
    void relinkSources();

    void onDestinationChanged() override { relinkSources(); }
    virtual void onSourceRemoved(PvGiConveyorOutput& source) { source.disconnect(); }

private:
    std::vector<PvGiConveyorOutput*> m_sources;
};

/// Lets several outputs share one destination. They draw straight into it, and one that is removed goes on doing so.
class PvGiConveyorConnector final : public PvGiConveyorNode
{
    PvGiConveyorGeometry& inputGeometry() override { return destGeometry(); }
    void onSourceRemoved(PvGiConveyorOutput&) override {}
};

/// Sends an output somewhere else while it lives.
class [[nodiscard]] PvGiRedirectScope
{
public:
    PvGiRedirectScope(PvGiConveyorOutput& output, PvGiConveyorGeometry& destination)
        : m_output(output), m_saved(output.destGeometry())
    {
        output.setDestGeometry(destination);
    }
    PvGiRedirectScope(const PvGiRedirectScope&) = delete;
    PvGiRedirectScope& operator=(const PvGiRedirectScope&) = delete;
    ~PvGiRedirectScope() { m_output.setDestGeometry(m_saved); }

private:
    PvGiConveyorOutput& m_output;
    PvGiConveyorGeometry& m_saved;
};
