#include "kernel/gi/conveyor/PvGiConveyorNode.h"

#include <algorithm>

void PvGiConveyorNode::addSourceNode(PvGiConveyorOutput& source)
{
    m_sources.push_back(&source);
    source.setDestGeometry(inputGeometry());
}

void PvGiConveyorNode::removeSourceNode(PvGiConveyorOutput& source)
{
    const auto found = std::find(m_sources.begin(), m_sources.end(), &source);
    if (found == m_sources.end())
        return;
    m_sources.erase(found);
    onSourceRemoved(source);
}

void PvGiConveyorNode::relinkSources()
{
    PvGiConveyorGeometry& input = inputGeometry();
    for (PvGiConveyorOutput* source : m_sources)
        source->setDestGeometry(input);
}
