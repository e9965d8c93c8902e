/*
 * Holds unclaimed nodes in one variant, as raw pointers or as wrappers. claim blanks entries and
 * counts them in m_gaps, and the reading methods close the gaps first, so even const calls change
 * the mutable members.
 */
#include "clients/feed/SynUnknownNodeList.h"

namespace {

// The two overloads let the one generic lambda in claim search either kind of list.
xmlNodePtr nodeOf(const std::shared_ptr<SynXMLNode>& wrapper)
{
    return wrapper ? wrapper->XMLNode() : nullptr;
}

xmlNodePtr nodeOf(xmlNodePtr node)
{
    return node;
}

}

const std::vector<std::shared_ptr<SynXMLNode>>& SynUnknownNodeList::nodes(const std::shared_ptr<SynXMLTree>& tree) const
{
    closeGaps();
    // Runs once per parsed list: afterwards the variant holds wrappers, and later calls ignore
    // tree.
    if (auto* parsed = std::get_if<XMLNodes>(&m_nodes)) {
        Wrappers wrappers;
        wrappers.reserve(parsed->size());
        for (xmlNodePtr node : *parsed)
            wrappers.push_back(SynXMLNode::nodeForReference({node, tree}));
        m_nodes = std::move(wrappers);
    }
    return std::get<Wrappers>(m_nodes);
}

void SynUnknownNodeList::setNodes(std::vector<std::shared_ptr<SynXMLNode>> nodes)
{
    // Null marks a gap, so a null from the caller would be an entry that m_gaps does not count.
    std::erase(nodes, nullptr);
    m_nodes = std::move(nodes);
    m_searchStart = 0;
    m_gaps = 0;
}

void SynUnknownNodeList::setXMLNodes(std::vector<xmlNodePtr> nodes)
{
    std::erase(nodes, nullptr);
    m_nodes = std::move(nodes);
    m_searchStart = 0;
    m_gaps = 0;
}

void SynUnknownNodeList::claim(xmlNodePtr node)
{
    if (!node)
        return;
    std::visit(
        [&](auto& list) {
            const size_t count = list.size();
            if (m_searchStart >= count)
                m_searchStart = 0;
            for (size_t step = 0; step < count; ++step) {
                // Wraps around once: with 5 entries and a start of 3, the order is 3, 4, 0, 1, 2.
                size_t index = m_searchStart + step;
                if (index >= count)
                    index -= count;
                if (nodeOf(list[index]) != node)
                    continue;
                list[index] = {};
                ++m_gaps;
                m_searchStart = static_cast<uint32_t>(index + 1);
                return;
            }
        },
        m_nodes);
}

void SynUnknownNodeList::compact()
{
    closeGaps();
    std::visit([](auto& list) { list.shrink_to_fit(); }, m_nodes);
}

bool SynUnknownNodeList::isEmpty() const
{
    closeGaps();
    return std::visit([](const auto& list) { return list.empty(); }, m_nodes);
}

void SynUnknownNodeList::closeGaps() const
{
    if (m_gaps == 0)
        return;
    std::visit([](auto& list) { std::erase(list, nullptr); }, m_nodes);
    m_gaps = 0;
    // Erasing shifts the indices, so the old start no longer means anything.
    m_searchStart = 0;
}
