#include "clients/feed/SynUnknownNodeList.h"

#include <atomic>
#include <string_view>

namespace {

xmlNodePtr nodeOf(const std::shared_ptr<SynXMLNode>& wrapper)
{
    return wrapper ? wrapper->XMLNode() : nullptr;
}

xmlNodePtr nodeOf(xmlNodePtr node)
{
    return node;
}

// Text of spaces, tabs and line ends only: layout between elements, never
// an unknown node. The parser drops such text or keeps it depending on the
// nodes around it (kept where the element starts or goes on with text),
// and an object writes its unknown nodes after its extensions, among other
// neighbours: kept, layout text would be dropped when the written object
// is read again, and a second writing would differ from the first.
bool isLayoutText(xmlNodePtr node)
{
    if (node->type != XML_TEXT_NODE && node->type != XML_CDATA_SECTION_NODE)
        return false;
    const std::string_view text = node->content ? reinterpret_cast<const char*>(node->content) : "";
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Each parse marks with a number of its own, for the process's life.
uintptr_t newMark()
{
    static std::atomic<uintptr_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void* markOf(uintptr_t mark)
{
    return reinterpret_cast<void*>(mark);
}

}

const std::vector<std::shared_ptr<SynXMLNode>>& SynUnknownNodeList::nodes(const std::shared_ptr<SynXMLTree>& tree) const
{
    finishParse();
    closeGaps();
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
    finishParse();
    std::erase(nodes, nullptr);
    m_nodes = std::move(nodes);
    m_searchStart = 0;
    m_gaps = 0;
}

void SynUnknownNodeList::setXMLNodes(std::vector<xmlNodePtr> nodes)
{
    finishParse();
    std::erase(nodes, nullptr);
    m_nodes = std::move(nodes);
    m_searchStart = 0;
    m_gaps = 0;
}

void SynUnknownNodeList::beginParse(xmlNodePtr element, Part part)
{
    finishParse();
    m_nodes = Parse{element, newMark(), part};
    m_searchStart = 0;
    m_gaps = 0;
}

void SynUnknownNodeList::claim(xmlNodePtr node)
{
    if (!node)
        return;
    if (auto* parse = std::get_if<Parse>(&m_nodes)) {
        const bool isAttribute = node->type == XML_ATTRIBUTE_NODE;
        if (node->parent == parse->element && isAttribute == (parse->part == Part::Attributes))
            node->_private = markOf(parse->mark);
        return;
    }
    withList([&](auto& list) {
        const size_t count = list.size();
        if (m_searchStart >= count)
            m_searchStart = 0;
        for (size_t step = 0; step < count; ++step) {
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
    });
}

void SynUnknownNodeList::finishParse() const
{
    const auto* parse = std::get_if<Parse>(&m_nodes);
    if (!parse)
        return;
    void* const mark = markOf(parse->mark);
    const xmlNodePtr first = !parse->element ? nullptr
        : parse->part == Part::Attributes    ? reinterpret_cast<xmlNodePtr>(parse->element->properties)
                                             : parse->element->children;
    const auto isUnknown = [&](xmlNodePtr node) { return node->_private != mark && !isLayoutText(node); };
    size_t count = 0;
    for (xmlNodePtr node = first; node; node = node->next)
        count += isUnknown(node) ? 1 : 0;
    XMLNodes left;
    left.reserve(count);
    for (xmlNodePtr node = first; node; node = node->next) {
        if (isUnknown(node))
            left.push_back(node);
        else if (node->_private == mark)
            node->_private = nullptr;
    }
    m_nodes = std::move(left);
}

void SynUnknownNodeList::compact()
{
    finishParse();
    closeGaps();
    withList([](auto& list) { list.shrink_to_fit(); });
}

void SynUnknownNodeList::closeGaps() const
{
    if (m_gaps == 0)
        return;
    withList([](auto& list) { std::erase(list, nullptr); });
    m_gaps = 0;
    m_searchStart = 0;
}
