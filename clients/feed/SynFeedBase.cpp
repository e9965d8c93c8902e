/*
 * Reads a feed from XML, keeps its list of entries and their parent links in step, and writes,
 * compares and copies the whole. Bytes become a document whose root passes through
 * initWithXMLElement: the base class first, then the generator, the subclass hook and the entries.
 * The entry list changes only in setEntries and addEntry, and both make the feed the parent of
 * what they accept. The copying variants go through these two as well.
 */
#include "clients/feed/SynFeedBase.h"

#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynUtilities.h"

#include "os/core/assertion.h"
#include "os/core/log.h"

// The generator and the entries are missing from the children on purpose, as initWithXMLElement
// reads them into members. The entry default is the address of a function, so SynEntryBase's
// descriptor is not needed while this one is built.
SYN_DEFINE_CLASS(SynFeedBase, SynObject,
    {.children = {synChild<SynResourceID>(), synChild<SynAtomID>(), synChild<SynAtomTitle>(),
         synChild<SynAtomSubtitle>(), synChild<SynAtomRights>(), synChild<SynAtomIcon>(), synChild<SynAtomLogo>(),
         synChild<SynLink>(), synChild<SynAtomAuthor>(), synChild<SynAtomContributor>(), synChild<SynCategory>(),
         synChild<SynAtomUpdatedDate>(), synChild<SynAtomPubControl>(), synChild<SynBatchOperation>(),
         synChild<SynOpenSearchTotalResults>(), synChild<SynOpenSearchStartIndex>(),
         synChild<SynOpenSearchItemsPerPage>(), synAttributeChild<SynETagAttribute>(),
         synAttributeChild<SynFieldsAttribute>(), synAttributeChild<SynKindAttribute>()},
        .defaultClassForEntries = &SynEntryBase::staticClass})

std::shared_ptr<SynFeedBase> SynFeedBase::feedOfClassWithXMLData(const SynClass& cls, std::string_view bytes)
{
    auto document = SynXMLDocument::initWithData(bytes);
    auto root = document ? document->rootElement() : nullptr;
    if (!root)
        return nullptr;
    // The class comes from the caller, so an object that turns out not to be a feed gives null
    // here.
    auto feed = std::dynamic_pointer_cast<SynFeedBase>(
        SynObject::objectWithXMLElement(cls, root, std::nullopt, nullptr, false));
    if (!feed)
        return nullptr;
    feed->clearExtensionDeclarationsCache();
    feed->setPropertyForKey(document, "_XMLDocument");
    return feed;
}

void SynFeedBase::init()
{
    SynObject::init();
    SynEntryBase::addKindMarks(*this);
}

void SynFeedBase::initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent)
{
    // The base class reads the declared children first; the generator and entries are then picked
    // out by name.
    SynObject::initWithXMLElement(element, parent);
    const std::string atom(SynNamespaces::Atom.uri);
    // Without a generator element the cast yields null, which setGenerator accepts.
    setGenerator(std::dynamic_pointer_cast<SynGenerator>(
        objectForChildOfElement(*element, "generator", atom, &SynGenerator::staticClass())));
    // A subclass sees the generator but no entries yet. classForEntries() is asked after this
    // call, so the hook can still influence it.
    initFeedWithXMLElement(*element);
    Entries entries;
    for (const auto& object : objectOrArrayForChildrenOfElement(*element, "entry", atom, classForEntries())) {
        // The class chosen for an entry element may be no entry class. Such an object is logged
        // and skipped, and the other entries are kept.
        if (auto entry = std::dynamic_pointer_cast<SynEntryBase>(object))
            entries.push_back(std::move(entry));
        else
            os::logText("Feed entry of class " + object->synClass().name() + " left out: no entry class");
    }
    setEntries(entries);
}

std::shared_ptr<SynXMLElement> SynFeedBase::XMLElement() const
{
    auto element = XMLElementWithExtensionsAndDefaultName("feed");
    if (!element)
        return element;
    // The generator and entries follow the declared children, in this order, whatever order the
    // parsed document had.
    if (m_generator)
        addToElementXMLElementForObject(*element, *m_generator);
    for (const auto& entry : m_entries)
        addToElementXMLElementForObject(*element, *entry);
    return element;
}

void SynFeedBase::setGenerator(const std::shared_ptr<SynGenerator>& generator)
{
    // Copying keeps later changes to the caller's generator out of this feed.
    m_generator = generator ? std::static_pointer_cast<SynGenerator>(generator->copy()) : nullptr;
}

// --- Entries ---

bool SynFeedBase::acceptsEntry(const SynEntryBase& entry, const char* function) const
{
    // An entry already owned by this feed passes, which lets setEntries take the feed's own list
    // again.
    SynObject* owner = entry.parent();
    if (!owner || owner == this)
        return true;
    // The caller's name picks the advice: "addEntry" gets the single-entry variant, and any other
    // name gets the list variant.
    std::string message = std::string("Trying to replace existing feed parent; use ") +
        (std::string_view(function) == "addEntry" ? "addEntryWithEntry:" : "setEntriesWithEntries:") + " instead";
    os::assertionFailed(message.c_str(), function, __FILE__, __LINE__);
    return false;
}

void SynFeedBase::setEntries(const Entries& entries)
{
    // Collected in full before m_entries changes, because the argument may be a reference to
    // m_entries itself, as in setEntries(entries()).
    Entries accepted;
    for (const auto& entry : entries) {
        if (entry && acceptsEntry(*entry, "setEntries"))
            accepted.push_back(entry);
    }
    // Old parents are cleared before the new ones are set. Going from {a, b} to {b} clears both
    // and then claims b again; in the reverse order b would end without a parent. An entry that
    // has since got another parent is left alone.
    for (const auto& old : m_entries) {
        if (old->parent() == this)
            old->setParent(nullptr);
    }
    m_entries = std::move(accepted);
    for (const auto& entry : m_entries)
        entry->setParent(this);
}

void SynFeedBase::setEntriesWithEntries(const Entries& entries)
{
    // Copies have no parent, so acceptsEntry lets them through even when the originals belong to
    // another feed.
    Entries copies = SynUtilities::arrayWithCopiesOfObjectsInArray(entries);
    std::erase(copies, nullptr);
    setEntries(copies);
}

void SynFeedBase::addEntry(std::shared_ptr<SynEntryBase> entry)
{
    if (!entry || !acceptsEntry(*entry, "addEntry"))
        return;
    // The parent is set before the move, which leaves entry null.
    entry->setParent(this);
    m_entries.push_back(std::move(entry));
}

void SynFeedBase::addEntryWithEntry(const SynEntryBase& entry)
{
    addEntry(std::static_pointer_cast<SynEntryBase>(entry.copy()));
}

std::shared_ptr<SynEntryBase> SynFeedBase::entryAtIndex(size_t index) const
{
    // An index past the end gives null, so firstEntry() on an empty feed is null too.
    return index < m_entries.size() ? m_entries[index] : nullptr;
}

std::shared_ptr<SynEntryBase> SynFeedBase::entryForIdentifier(const std::string& identifier) const
{
    return SynUtilities::firstObjectFromArray(
        m_entries, std::optional(identifier), [](const SynEntryBase& entry) { return entry.identifier(); });
}

SynFeedBase::Entries SynFeedBase::entriesWithCategoryKind(const std::string& term) const
{
    return SynUtilities::objectsFromArray(m_entries, std::optional(term), [](const SynEntryBase& entry) {
        // An entry without a kind category supplies no term, and its null category is not
        // dereferenced.
        auto category = entry.kindCategory();
        return category ? category->term() : std::nullopt;
    });
}

// --- Links ---

std::shared_ptr<SynLink> SynFeedBase::linkWithRelAttributeValue(const std::optional<std::string>& rel) const
{
    return SynLink::linkWithRel(rel, std::nullopt, links());
}

// --- Equality and copies ---

bool SynFeedBase::isEqual(const SynExtensionObject& other) const
{
    if (this == &other)
        return true;
    // The class test has to precede the cast below, which is unchecked.
    if (!other.isKindOfClass(SynFeedBase::staticClass()) || !SynObject::isEqual(other))
        return false;
    return isSameOrEqualObject(m_entries, static_cast<const SynFeedBase&>(other).m_entries);
}

std::shared_ptr<SynExtensionObject> SynFeedBase::copy() const
{
    // copyObject() does not cover the two members, so they are added here. Both setters make their
    // own copies, and the second also makes the new feed the parent of the copied entries.
    auto result = std::static_pointer_cast<SynFeedBase>(copyObject());
    result->setGenerator(m_generator);
    result->setEntriesWithEntries(m_entries);
    return result;
}
