#pragma once

#include "clients/feed/SynXMLNode.h"

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

// The nodes of a parsed element that no declaration has claimed, in
// document order: what an object writes back so that nothing it did not
// understand is lost.
//
// While an object parses its element, every child (but layout text) or
// attribute of it is unknown until claimed, and a claim marks the node
// itself: libxml2 leaves each node a field for the application's use
// (`_private`), which holds the mark of this parse. finishParse() lists
// the nodes left unmarked and clears the marks, so a parse claims in
// constant time per node and allocates a list only for what is left (most
// elements leave nothing). The marks of a parse are its own: a parse left
// unfinished leaves marks no later parse takes for its own.
//
// The nodes of a finished parse are wrapped when the list is first read: a
// wrapper weighs several times a pointer. A list set from wrappers keeps
// them. A claim after the parse leaves a gap in place, and the gaps are
// closed in one pass when the list is next read; the search for a claimed
// node starts after the last node claimed, as lookups claim in document
// order.
class SynUnknownNodeList {
public:
    enum class Part { Children, Attributes };

    // The wrappers of the nodes, made on the first read of parsed nodes
    // with `tree` keeping them alive (the tree the parse read). Read during
    // a parse, the list is the nodes unclaimed so far and the parse ends.
    const std::vector<std::shared_ptr<SynXMLNode>>& nodes(const std::shared_ptr<SynXMLTree>& tree) const;
    // Replaces the list; earlier claims do not apply to it.
    void setNodes(std::vector<std::shared_ptr<SynXMLNode>> nodes);
    // Replaces the list with nodes of a parsed tree, wrapped when read.
    void setXMLNodes(std::vector<xmlNodePtr> nodes);
    // Starts the parse of `element`'s children or attributes.
    void beginParse(xmlNodePtr element, Part part);
    // Takes the node out of the list; nothing when it is not in the list.
    void claim(xmlNodePtr node);
    // Ends a parse (the list becomes the nodes left unclaimed, at their
    // length), or closes the gaps of later claims and gives back the room
    // they took.
    void compact();

private:
    using Wrappers = std::vector<std::shared_ptr<SynXMLNode>>;
    using XMLNodes = std::vector<xmlNodePtr>;
    // A parse under way: its element, which of its nodes the list holds,
    // and the mark its claims leave on them.
    struct Parse {
        xmlNodePtr element = nullptr;
        uintptr_t mark = 0;
        Part part = Part::Children;
    };

    // Ends a parse: the list becomes the nodes left unclaimed, at their
    // length. Nothing when no parse is under way.
    void finishParse() const;
    void closeGaps() const;
    // Calls `action` with the list of nodes or wrappers; nothing during a
    // parse.
    template<class Action>
    void withList(Action&& action) const
    {
        if (auto* wrappers = std::get_if<Wrappers>(&m_nodes))
            action(*wrappers);
        else if (auto* parsed = std::get_if<XMLNodes>(&m_nodes))
            action(*parsed);
    }

    mutable std::variant<Wrappers, XMLNodes, Parse> m_nodes;
    // 32 bits: one of these lives in every parsed object.
    mutable uint32_t m_searchStart = 0;
    mutable uint32_t m_gaps = 0;
};
