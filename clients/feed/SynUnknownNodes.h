#pragma once

#include "clients/feed/SynUnknownNodeList.h"

#include <cstdint>
#include <memory>
#include <vector>

// What a parsed object writes back so that nothing it did not understand is
// lost: the children (but layout text) and the attributes of its element
// that no declaration claimed, in document order.
//
// While the object parses its element, every child and attribute is
// unknown until claimed, and a claim marks the node itself: libxml2 leaves
// each node a field for the application's use (`_private`), which holds
// the mark of this parse. finishParse() lists the nodes left unmarked and
// clears the marks, so a claim costs constant time and the lists are
// allocated only for what is left: most elements leave nothing, and the
// object then holds a pointer and the parse's two words. The marks of a
// parse are its own: a parse left unfinished leaves marks no later parse
// takes for its own. Claims after the parse take nodes out of the lists.
class SynUnknownNodes {
public:
    using Wrappers = std::vector<std::shared_ptr<SynXMLNode>>;

    // The nodes' wrappers, made on the first read of parsed nodes with
    // `tree` keeping them alive (the tree the parse read). Read during a
    // parse, they are the nodes unclaimed so far and the parse ends.
    const Wrappers& children(const std::shared_ptr<SynXMLTree>& tree) const;
    const Wrappers& attributes(const std::shared_ptr<SynXMLTree>& tree) const;
    // Replace a list; earlier claims do not apply to it.
    void setChildren(Wrappers nodes);
    void setAttributes(Wrappers nodes);

    // Starts the parse of `element`: all its children and attributes are
    // unknown.
    void beginParse(xmlNodePtr element);
    // Takes the child or attribute out of its list; nothing when it is in
    // neither.
    void claim(xmlNodePtr node);
    // Ends a parse (the lists become the nodes left unclaimed, at their
    // length), or closes the gaps of later claims; lists left empty are
    // given back.
    void compact();

private:
    struct Lists {
        SynUnknownNodeList children;
        SynUnknownNodeList attributes;
    };

    void finishParse() const;
    Lists& lists() const;

    // The element of a parse under way (null otherwise) and its mark.
    mutable xmlNodePtr m_parsed = nullptr;
    uintptr_t m_mark = 0;
    // Null while both lists are empty.
    mutable std::unique_ptr<Lists> m_lists;
};
