#pragma once

// The element classes of the standard vocabularies every entry and feed
// uses (Atom, AtomPub, OpenSearch 1.1) and the feed protocol's resource
// identifier and attribute extensions. Each adds nothing to its construct
// but its name; the publishing control and the batch elements, which have
// behaviour of their own, are in SynAtomPubControl.h and SynBatchElements.h.
#include "clients/feed/SynEntryContent.h"
#include "clients/feed/SynPerson.h"
#include "clients/feed/SynTextConstruct.h"
#include "clients/feed/SynValueConstruct.h"

SYN_VALUE_ELEMENT_CLASS(SynAtomID)
SYN_VALUE_ELEMENT_CLASS(SynAtomPublishedDate)
SYN_VALUE_ELEMENT_CLASS(SynAtomUpdatedDate)
SYN_TEXT_CLASS(SynAtomTitle)
SYN_TEXT_CLASS(SynAtomSubtitle)
SYN_TEXT_CLASS(SynAtomSummary)
SYN_TEXT_CLASS(SynAtomRights)
SYN_PERSON_CLASS(SynAtomAuthor)
SYN_PERSON_CLASS(SynAtomContributor)
SYN_VALUE_ELEMENT_CLASS(SynAtomIcon)
SYN_VALUE_ELEMENT_CLASS(SynAtomLogo)
SYN_VALUE_ELEMENT_CLASS(SynAtomPubEditedDate)
SYN_VALUE_ELEMENT_CLASS(SynAtomPubDraft)
SYN_VALUE_ELEMENT_CLASS(SynResourceID)
SYN_VALUE_ELEMENT_CLASS(SynOpenSearchTotalResults)
SYN_VALUE_ELEMENT_CLASS(SynOpenSearchStartIndex)
SYN_VALUE_ELEMENT_CLASS(SynOpenSearchItemsPerPage)
SYN_ATTRIBUTE_EXTENSION_CLASS(SynETagAttribute)
SYN_ATTRIBUTE_EXTENSION_CLASS(SynFieldsAttribute)
SYN_ATTRIBUTE_EXTENSION_CLASS(SynKindAttribute)

// atom:content: text, an embedded entry or feed, or raw XML by its type.
class SynAtomContent : public SynEntryContent {
    SYN_CLASS(SynAtomContent)
    SYN_CONTENT_FACTORIES(SynAtomContent)
};
