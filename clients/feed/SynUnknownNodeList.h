#pragma once

#include "clients/feed/SynXMLNode.h"

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

// Nodes of a parsed element that no declaration has claimed, in document
// order: its children or its attributes (see SynUnknownNodes, which keeps
// both and builds them at the end of a parse).
//
// Nodes of a parsed tree are wrapped when the list is first read: a
// wrapper weighs several times a pointer. A list set from wrappers keeps
// them.
//
// A claim leaves a gap in place and the gaps are closed in one pass when the
// list is next read, so claiming many nodes costs one pass rather than a
// search and a shift of the rest per node. The search for a claimed node
// starts after the last node claimed, as lookups claim in document order.
class SynUnknownNodeList {
public:
    // The wrappers of the nodes, made on the first read of parsed nodes
    // with `tree` keeping them alive (the tree the parse read).
    const std::vector<std::shared_ptr<SynXMLNode>>& nodes(const std::shared_ptr<SynXMLTree>& tree) const;
    // Replaces the list; earlier claims do not apply to it.
    void setNodes(std::vector<std::shared_ptr<SynXMLNode>> nodes);
    // Replaces the list with nodes of a parsed tree, wrapped when read.
    void setXMLNodes(std::vector<xmlNodePtr> nodes);
    // Takes the node out of the list; nothing when it is not in the list.
    void claim(xmlNodePtr node);
    // Closes the gaps and gives back the room they took.
    void compact();
    bool isEmpty() const;

private:
    using Wrappers = std::vector<std::shared_ptr<SynXMLNode>>;
    using XMLNodes = std::vector<xmlNodePtr>;

    void closeGaps() const;

    mutable std::variant<Wrappers, XMLNodes> m_nodes;
    // 32 bits: one of these lives in every parsed object.
    mutable uint32_t m_searchStart = 0;
    mutable uint32_t m_gaps = 0;
};
