/*
 * Defines the service document's tree, from the root through workspaces and collections to
 * accepted types and category groups, by listing each class's permitted children. The methods
 * convert between that tree and plain values: the fixed flag, the accept strings and the first
 * item of a list.
 */
#include "clients/feed/SynAtomServiceDocument.h"

#include "clients/feed/SynNamespaces.h"
#include "clients/feed/feed_text.h"

using SynNamespaces::AtomPub;

// A child keeps its own namespace: the titles of a workspace and a collection are Atom elements
// inside AtomPub parents.
SYN_DEFINE_CLASS(SynAtomAccept, SynValueElementConstruct, {.ns = AtomPub, .localName = "accept"})
SYN_DEFINE_CLASS(SynAtomCategoryGroup, SynObject,
    {.ns = AtomPub,
        .localName = "categories",
        .attributes = {"href", "scheme", "fixed"},
        .children = {synChild<SynCategory>()}})
SYN_DEFINE_CLASS(SynAtomCollection, SynObject,
    {.ns = AtomPub,
        .localName = "collection",
        .attributes = {"href"},
        .children = {synChild<SynAtomCategoryGroup>(), synChild<SynAtomAccept>(), synChild<SynAtomTitle>()}})
SYN_DEFINE_CLASS(SynAtomWorkspace, SynObject,
    {.ns = AtomPub, .localName = "workspace", .children = {synChild<SynAtomCollection>(), synChild<SynAtomTitle>()}})
SYN_DEFINE_CLASS(
    SynAtomServiceDocument, SynObject, {.children = {synChild<SynAtomWorkspace>()}, .defaultServiceVersion = "2.0"})

bool SynAtomCategoryGroup::isFixed() const
{
    // A missing attribute or another word means not fixed: "YES" gives true, "true" gives false.
    auto fixed = stringValueForAttribute("fixed");
    return fixed && feed_text::equalsIgnoringCase(*fixed, "yes");
}

void SynAtomCategoryGroup::setIsFixed(bool isFixed)
{
    setStringValueForAttribute(isFixed ? std::optional<std::string>("yes") : std::nullopt, "fixed");
}

std::vector<std::string> SynAtomCollection::serviceAcceptStrings() const
{
    std::vector<std::string> accepts;
    // An accept element without text still adds an empty string, so the result has one item per
    // element.
    for (const auto& accept : objectsForExtension<SynAtomAccept>())
        accepts.push_back(accept->stringValue().value_or(""));
    return accepts;
}

void SynAtomCollection::setServiceAcceptStrings(const std::vector<std::string>& accepts)
{
    std::vector<std::shared_ptr<SynAtomAccept>> elements;
    for (const auto& accept : accepts)
        elements.push_back(SynAtomAccept::valueWithString(accept));
    setObjectsForExtension(elements);
}

std::shared_ptr<SynAtomCollection> SynAtomWorkspace::primaryCollection() const
{
    // The list may be empty, and front() on an empty list is undefined, hence the check.
    auto all = collections();
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<SynAtomWorkspace> SynAtomServiceDocument::primaryWorkspace() const
{
    auto all = workspaces();
    return all.empty() ? nullptr : all.front();
}
