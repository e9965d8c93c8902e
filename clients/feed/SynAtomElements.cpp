/*
 * Gives the element and attribute classes of the header their names, as pairs of a namespace and a
 * local name. The definitions hold no logic of their own: reading and writing text, people,
 * content or plain values is left to the construct that each class names as its base. Other
 * element classes refer to these by type when they list their children, as the publishing control
 * does with the draft element.
 */
#include "clients/feed/SynAtomElements.h"

#include "clients/feed/SynNamespaces.h"

using namespace SynNamespaces;

// The second argument picks the construct and the braces the name: SynAtomTitle is a
// SynTextConstruct called "title" in the Atom namespace. The namespace is part of the identity, so
// "edited" and "draft" belong to AtomPub, while "resourceId" and the three attributes belong to
// Common.
SYN_DEFINE_CLASS(SynAtomID, SynValueElementConstruct, {.ns = Atom, .localName = "id"})
SYN_DEFINE_CLASS(SynAtomPublishedDate, SynValueElementConstruct, {.ns = Atom, .localName = "published"})
SYN_DEFINE_CLASS(SynAtomUpdatedDate, SynValueElementConstruct, {.ns = Atom, .localName = "updated"})
SYN_DEFINE_CLASS(SynAtomTitle, SynTextConstruct, {.ns = Atom, .localName = "title"})
SYN_DEFINE_CLASS(SynAtomSubtitle, SynTextConstruct, {.ns = Atom, .localName = "subtitle"})
SYN_DEFINE_CLASS(SynAtomSummary, SynTextConstruct, {.ns = Atom, .localName = "summary"})
SYN_DEFINE_CLASS(SynAtomRights, SynTextConstruct, {.ns = Atom, .localName = "rights"})
SYN_DEFINE_CLASS(SynAtomContent, SynEntryContent, {.ns = Atom, .localName = "content"})
SYN_DEFINE_CLASS(SynAtomAuthor, SynPerson, {.ns = Atom, .localName = "author"})
SYN_DEFINE_CLASS(SynAtomContributor, SynPerson, {.ns = Atom, .localName = "contributor"})
SYN_DEFINE_CLASS(SynAtomIcon, SynValueElementConstruct, {.ns = Atom, .localName = "icon"})
SYN_DEFINE_CLASS(SynAtomLogo, SynValueElementConstruct, {.ns = Atom, .localName = "logo"})
SYN_DEFINE_CLASS(SynAtomPubEditedDate, SynValueElementConstruct, {.ns = AtomPub, .localName = "edited"})
SYN_DEFINE_CLASS(SynAtomPubDraft, SynValueElementConstruct, {.ns = AtomPub, .localName = "draft"})
SYN_DEFINE_CLASS(SynResourceID, SynValueElementConstruct, {.ns = Common, .localName = "resourceId"})
SYN_DEFINE_CLASS(SynOpenSearchTotalResults, SynValueElementConstruct, {.ns = OpenSearch, .localName = "totalResults"})
SYN_DEFINE_CLASS(SynOpenSearchStartIndex, SynValueElementConstruct, {.ns = OpenSearch, .localName = "startIndex"})
SYN_DEFINE_CLASS(SynOpenSearchItemsPerPage, SynValueElementConstruct, {.ns = OpenSearch, .localName = "itemsPerPage"})
SYN_DEFINE_CLASS(SynETagAttribute, SynAttribute, {.ns = Common, .localName = "etag"})
SYN_DEFINE_CLASS(SynFieldsAttribute, SynAttribute, {.ns = Common, .localName = "fields"})
SYN_DEFINE_CLASS(SynKindAttribute, SynAttribute, {.ns = Common, .localName = "kind"})
