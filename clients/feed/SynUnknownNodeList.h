#pragma once

#include "clients/feed/SynXMLNode.h"

#include <cstdint>
#include <memory>
#include <vector>

// The nodes of a parsed element that no declaration has claimed yet, in
// document order: what an object writes back so that nothing it did not
// understand is lost.
//
// A claim leaves a gap in place and the gaps are closed in one pass when the
// list is next read, so claiming the children of an element costs one pass
// per claiming lookup rather than a search and a shift of the rest per child
// (a feed of thousands of entries claims each one). The search for a claimed
// node starts after the last node claimed, as lookups claim in document
// order.
class SynUnknownNodeList {
public:
    const std::vector<std::shared_ptr<SynXMLNode>>& nodes() const;
    // Replaces the list; earlier claims do not apply to it.
    void setNodes(std::vector<std::shared_ptr<SynXMLNode>> nodes);
    // Takes `node` (by identity) out of the list; nothing when it is not in
    // the list.
    void claim(const SynXMLNode& node);
    // Closes the gaps and gives back the room they took (the list of a
    // parsed element is made as long as its children and mostly claimed).
    void compact();

private:
    void closeGaps() const;

    mutable std::vector<std::shared_ptr<SynXMLNode>> m_nodes;
    // 32 bits: one of these lives in every parsed object.
    mutable uint32_t m_searchStart = 0;
    mutable uint32_t m_gaps = 0;
};
