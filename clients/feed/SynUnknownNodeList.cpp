#include "clients/feed/SynUnknownNodeList.h"

const std::vector<std::shared_ptr<SynXMLNode>>& SynUnknownNodeList::nodes() const
{
    closeGaps();
    return m_nodes;
}

void SynUnknownNodeList::setNodes(std::vector<std::shared_ptr<SynXMLNode>> nodes)
{
    m_nodes = std::move(nodes);
    std::erase(m_nodes, nullptr);
    m_searchStart = 0;
    m_gaps = 0;
}

void SynUnknownNodeList::claim(const SynXMLNode& node)
{
    const size_t count = m_nodes.size();
    if (m_searchStart >= count)
        m_searchStart = 0;
    for (size_t step = 0; step < count; ++step) {
        size_t index = m_searchStart + step;
        if (index >= count)
            index -= count;
        if (m_nodes[index].get() != &node)
            continue;
        m_nodes[index].reset();
        ++m_gaps;
        m_searchStart = static_cast<uint32_t>(index + 1);
        return;
    }
}

void SynUnknownNodeList::compact()
{
    closeGaps();
    m_nodes.shrink_to_fit();
}

void SynUnknownNodeList::closeGaps() const
{
    if (m_gaps == 0)
        return;
    std::erase(m_nodes, nullptr);
    m_gaps = 0;
    m_searchStart = 0;
}
