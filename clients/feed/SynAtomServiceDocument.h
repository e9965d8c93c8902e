#pragma once

// The AtomPub service document (RFC 5023): workspaces holding collections
// with their titles, accepted media types and allowed categories.
#include "clients/feed/SynAtomElements.h"
#include "clients/feed/SynCategory.h"

SYN_VALUE_ELEMENT_CLASS(SynAtomAccept)

class SynAtomCategoryGroup : public SynObject {
    SYN_CLASS(SynAtomCategoryGroup)
public:
    SYN_STRING_ATTRIBUTE(href, setHref, "href")
    SYN_STRING_ATTRIBUTE(scheme, setScheme, "scheme")
    // "fixed" equal to "yes" in any letter case.
    bool isFixed() const;
    // YES writes "yes"; NO removes the attribute.
    void setIsFixed(bool isFixed);
    SYN_CHILD_LIST(SynCategory, categories, setCategories, addCategory)
};

class SynAtomCollection : public SynObject {
    SYN_CLASS(SynAtomCollection)
public:
    SYN_STRING_ATTRIBUTE(href, setHref, "href")
    SYN_CHILD(SynAtomTitle, title, setTitle)
    SYN_CHILD(SynAtomCategoryGroup, categoryGroup, setCategoryGroup)
    // The text of every app:accept, in order (empty when none).
    std::vector<std::string> serviceAcceptStrings() const;
    // Replaces the app:accept children; an empty list removes them.
    void setServiceAcceptStrings(const std::vector<std::string>& accepts);
};

class SynAtomWorkspace : public SynObject {
    SYN_CLASS(SynAtomWorkspace)
public:
    SYN_CHILD_LIST(SynAtomCollection, collections, setCollections, addCollection)
    SYN_CHILD(SynAtomTitle, title, setTitle)
    // The first collection, or null.
    std::shared_ptr<SynAtomCollection> primaryCollection() const;
};

// The document root ("service"); chosen by the registry for a parsed root
// of that name. Built in code it has no element name and is written under
// its class name.
class SynAtomServiceDocument : public SynObject {
    SYN_CLASS(SynAtomServiceDocument)
public:
    SYN_CHILD_LIST(SynAtomWorkspace, workspaces, setWorkspaces, addWorkspace)
    std::shared_ptr<SynAtomWorkspace> primaryWorkspace() const;
};
