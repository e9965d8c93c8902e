#include "clients/feed/SynUnknownNodes.h"

#include <atomic>
#include <string_view>

namespace {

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

bool isUnknown(xmlNodePtr node, uintptr_t mark, bool skipLayoutText)
{
    return node->_private != markOf(mark) && !(skipLayoutText && isLayoutText(node));
}

// The nodes from `first` on that carry no `mark` (nor are layout text,
// when skipped), with the marks cleared. Most elements leave none: one
// pass then, and the list is counted out only from the first node left.
std::vector<xmlNodePtr> unmarkedNodes(xmlNodePtr first, uintptr_t mark, bool skipLayoutText)
{
    std::vector<xmlNodePtr> left;
    for (xmlNodePtr node = first; node; node = node->next) {
        if (node->_private == markOf(mark)) {
            node->_private = nullptr;
        } else if (isUnknown(node, mark, skipLayoutText)) {
            if (left.empty()) {
                size_t count = 0;
                for (xmlNodePtr rest = node; rest; rest = rest->next)
                    count += isUnknown(rest, mark, skipLayoutText) ? 1 : 0;
                left.reserve(count);
            }
            left.push_back(node);
        }
    }
    return left;
}

const SynUnknownNodes::Wrappers& none()
{
    static const SynUnknownNodes::Wrappers empty;
    return empty;
}

}

const SynUnknownNodes::Wrappers& SynUnknownNodes::children(const std::shared_ptr<SynXMLTree>& tree) const
{
    finishParse();
    return m_lists ? m_lists->children.nodes(tree) : none();
}

const SynUnknownNodes::Wrappers& SynUnknownNodes::attributes(const std::shared_ptr<SynXMLTree>& tree) const
{
    finishParse();
    return m_lists ? m_lists->attributes.nodes(tree) : none();
}

void SynUnknownNodes::setChildren(Wrappers nodes)
{
    finishParse();
    if (m_lists || !nodes.empty())
        lists().children.setNodes(std::move(nodes));
}

void SynUnknownNodes::setAttributes(Wrappers nodes)
{
    finishParse();
    if (m_lists || !nodes.empty())
        lists().attributes.setNodes(std::move(nodes));
}

void SynUnknownNodes::beginParse(xmlNodePtr element)
{
    finishParse();
    m_lists.reset();
    m_parsed = element;
    m_mark = newMark();
}

void SynUnknownNodes::claim(xmlNodePtr node)
{
    if (!node)
        return;
    if (m_parsed) {
        if (node->type != XML_NAMESPACE_DECL && node->parent == m_parsed)
            node->_private = markOf(m_mark);
        return;
    }
    if (m_lists)
        (node->type == XML_ATTRIBUTE_NODE ? m_lists->attributes : m_lists->children).claim(node);
}

void SynUnknownNodes::compact()
{
    finishParse();
    if (!m_lists)
        return;
    m_lists->children.compact();
    m_lists->attributes.compact();
    if (m_lists->children.isEmpty() && m_lists->attributes.isEmpty())
        m_lists.reset();
}

void SynUnknownNodes::finishParse() const
{
    if (!m_parsed)
        return;
    const xmlNodePtr element = m_parsed;
    m_parsed = nullptr;
    auto children = unmarkedNodes(element->children, m_mark, true);
    auto attributes = unmarkedNodes(reinterpret_cast<xmlNodePtr>(element->properties), m_mark, false);
    if (children.empty() && attributes.empty())
        return;
    Lists& made = lists();
    made.children.setXMLNodes(std::move(children));
    made.attributes.setXMLNodes(std::move(attributes));
}

SynUnknownNodes::Lists& SynUnknownNodes::lists() const
{
    if (!m_lists)
        m_lists = std::make_unique<Lists>();
    return *m_lists;
}
