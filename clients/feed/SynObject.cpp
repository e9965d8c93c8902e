/*
 * Turns feed XML into a tree of typed objects and back. A parse lists an element's nodes as
 * unknown, looks up what its class and the objects above it declare, and claims the nodes that
 * these declarations take; each child object made on the way runs the same steps. Declaration
 * caches, arena and element names sit at the root and are found by walking up, so an object needs
 * its parent before it parses. Generation writes namespaces, attributes, content and children,
 * then the unclaimed nodes unless unknowns are ignored.
 */
#include "clients/feed/SynObject.h"

#include "clients/feed/SynClassRegistry.h"
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynUtilities.h"
#include "clients/feed/feed_text.h"

#include "os/core/assertion.h"
#include "os/core/log.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <set>
#include <span>

namespace {

// A reserved key: propertyForKey and setPropertyForKey route it to m_sourceElement, so they do not
// keep it in the property map.
constexpr std::string_view ElementPropertyKey = "_XMLElement";

// The one copy of a service version kept for the process. Versions are a
// handful of short texts set from code and configuration, and every object
// holds one: a pointer weighs a fifth of a string.
const std::string* internedVersion(const std::optional<std::string>& version)
{
    if (!version)
        return nullptr;
    static std::mutex mutex;
    // Allocated once and not freed, so that objects destroyed late in the process still hold good
    // pointers.
    static auto* versions = new std::set<std::string, std::less<>>;
    std::lock_guard lock(mutex);
    // A std::set does not move its elements when others are added, so the address stays good.
    // Inserting an equal version again gives the address of the first one.
    return &*versions->insert(*version).first;
}

// The made object as an element object, sharing its ownership; null when
// it is none.
std::shared_ptr<SynObject> objectPointer(std::shared_ptr<SynExtensionObject> made)
{
    // Read before `made` is moved away. The result then shares the count of `made` while pointing
    // at the SynObject inside it.
    SynObject* object = made ? made->asObject() : nullptr;
    return object ? std::shared_ptr<SynObject>(std::move(made), object) : nullptr;
}

// A null string becomes an empty view, so callers can compare without a test. The view points into
// the tree and lasts no longer than it.
std::string_view textOf(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

bool containsName(const std::vector<std::string>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A list of nodes for one lookup, taken from a per-thread pool and given
// back after it: a parse makes a lookup for every declaration that can
// match, and each lookup's list lives while the objects of its nodes are
// made (which look up their own children), so lists are reused, not
// allocated each time.
class ScratchNodes {
public:
    // Takes a list from the pool if there is one. A lookup inside a child's parse finds the outer
    // list already taken and gets another, so the pool grows with the depth of nesting.
    ScratchNodes()
    {
        if (!pool().empty()) {
            m_nodes = std::move(pool().back());
            pool().pop_back();
        }
        // Lists go back with their last nodes still in them; clearing drops these but keeps the
        // room.
        m_nodes.clear();
    }
    ~ScratchNodes()
    {
        // The capacity decides, not the size: a list that once held 300 nodes keeps that room even
        // when its last lookup found a single one.
        if (m_nodes.capacity() <= MostKept)
            pool().push_back(std::move(m_nodes));
    }
    ScratchNodes(const ScratchNodes&) = delete;
    ScratchNodes& operator=(const ScratchNodes&) = delete;

    std::vector<xmlNodePtr>& operator*() const { return m_nodes; }
    std::vector<xmlNodePtr>* operator->() const { return &m_nodes; }

private:
    // A feed's list of entries is not kept for the next lookup.
    static constexpr size_t MostKept = 256;

    static std::vector<std::vector<xmlNodePtr>>& pool()
    {
        // One pool for each thread, so taking and returning lists needs no lock.
        thread_local std::vector<std::vector<xmlNodePtr>> lists;
        return lists;
    }

    // Mutable so that a lookup can hold its ScratchNodes as const and still fill the list.
    mutable std::vector<xmlNodePtr> m_nodes;
};

// Whether an attribute of the element has a name ending in `localName`:
// every name a lookup of an attribute extension can match does (local,
// qualified and provisional names alike), so an element without one has
// none to look up. A local name holding a colon always looks.
bool hasAttributeEndingWith(const SynXMLElement& element, std::string_view localName)
{
    const xmlNodePtr node = element.XMLNode();
    if (localName.find(':') != std::string_view::npos)
        return true;
    if (!node || node->type != XML_ELEMENT_NODE)
        return false;
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
        // This is only a first sieve: an attribute named xrel also lets a lookup of rel go on, and
        // the real comparison then finds nothing.
        if (textOf(attribute->name).ends_with(localName))
            return true;
    }
    return false;
}

// Whether the prefix of `qualifiedName` is declared at the element for
// another namespace than `uri`: then the name does not stand for the class
// whose prefix it borrows. An undeclared prefix still matches by name.
bool prefixNamesAnotherNamespace(
    const SynXMLElement& element, std::string_view qualifiedName, const std::optional<std::string>& uri)
{
    const size_t colon = qualifiedName.find(':');
    // Without a prefix or an expected URI there is nothing that could contradict the name.
    if (colon == std::string_view::npos || !uri || uri->empty())
        return false;
    auto bound = element.namespaceURIForPrefixInTree(qualifiedName.substr(0, colon));
    // If the document binds gd to some other URI, gd:name is a foreign name and the result is
    // true. With gd not bound at all, `bound` is empty and the result is false.
    return bound && *bound != *uri;
}

// The element's child nodes by the local part of their names, sorted by
// name and then document order, pointing into the tree (valid while it
// is): which declarations can find a child at all, and the few children a
// lookup by name needs to ask instead of all of them. "*" stands for
// declarations of any name. Held on the stack for the usual few children
// (one of these lives in every level of a parse).
class ChildNames {
public:
    explicit ChildNames(const SynXMLElement& element)
    {
        const xmlNodePtr first = element.XMLNode() ? element.XMLNode()->children : nullptr;
        // Starts at 1 for the "*" entry, which has no node of its own.
        size_t count = 1;
        for (xmlNodePtr node = first; node; node = node->next)
            count += node->name ? 1 : 0;
        Named* named = m_inline.data();
        xmlNodePtr* nodes = m_inlineNodes.data();
        // Both arrays switch together. The 24 inline places hold "*" and up to 23 named children;
        // a 24th child makes the count 25 and moves everything to the vectors.
        if (count > m_inline.size()) {
            m_more.resize(count);
            m_moreNodes.resize(count);
            named = m_more.data();
            nodes = m_moreNodes.data();
        }
        size_t filled = 0;
        // The null node only makes named("*") non-empty. lookupAmong refuses "*", so this null is
        // not passed on as a child to look at.
        named[filled++] = {"*", 0, nullptr};
        for (xmlNodePtr node = first; node; node = node->next) {
            if (!node->name)
                continue;
            const std::string_view name = reinterpret_cast<const char*>(node->name);
            // A provisional "{URI}:local" name has no local part to look up.
            m_hasProvisionalNames |= name.starts_with('{');
            // The running index records document order. std::sort does not keep equal entries in
            // order, so the comparison below falls back on it.
            named[filled] = {SynXMLNode::localPartOfName(name), filled, node};
            m_signatures |= signature(named[filled].name);
            ++filled;
        }
        std::sort(named, named + filled, [](const Named& a, const Named& b) {
            return a.name != b.name ? nameBefore(a.name, b.name) : a.position < b.position;
        });
        // The nodes are laid out once more in sorted order, so that `named` can return a plain
        // span of them without building a list.
        for (size_t index = 0; index < filled; ++index)
            nodes[index] = named[index].node;
        m_named = std::span<const Named>(named, filled);
        m_nodes = std::span<const xmlNodePtr>(nodes, filled);
    }
    // The spans can point into this object's own inline arrays; a copy would go on reading the
    // original's.
    ChildNames(const ChildNames&) = delete;
    ChildNames& operator=(const ChildNames&) = delete;

    // The children (and the "*" entry) whose names have the local part
    // `localName`, in document order; empty when none has.
    std::span<const xmlNodePtr> named(std::string_view localName) const
    {
        // Most declared names are none of the children's: the signatures
        // tell most of them apart without comparing text.
        if (!(m_signatures & signature(localName)))
            return {};
        // Different names can share a signature bit, so a set bit only means that a search is
        // worthwhile.
        auto from = std::lower_bound(m_named.begin(), m_named.end(), localName,
            [](const Named& entry, std::string_view name) { return nameBefore(entry.name, name); });
        // For children b, a, b the sorted entries are "*", a, b, b. Looking up b starts at index 2
        // and ends at 4, which gives the first and the third child.
        auto to = from;
        while (to != m_named.end() && to->name == localName)
            ++to;
        return m_nodes.subspan(static_cast<size_t>(from - m_named.begin()), static_cast<size_t>(to - from));
    }

    // What a lookup of the local name `localName` needs to ask: `named`, the
    // children of that local part; nullopt when the names cannot tell (a
    // provisional name among them, or a name of any or no local part).
    std::optional<std::span<const xmlNodePtr>> lookupAmong(
        std::string_view localName, std::span<const xmlNodePtr> named) const
    {
        if (m_hasProvisionalNames || localName == "*" || localName.find(':') != std::string_view::npos)
            return std::nullopt;
        return named;
    }

private:
    struct Named {
        std::string_view name;
        size_t position;
        xmlNodePtr node;
    };

    // Names by length, then bytes: lookups need equal names together, and
    // lengths tell most names apart without comparing text.
    static bool nameBefore(std::string_view a, std::string_view b)
    {
        // Puts "zip" before "name", so this is no alphabetical order. The sort and the binary
        // search must both use it.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }

    // One bit of 64 for a name, from its length and its first and last
    // bytes; equal names set the same bit.
    static uint64_t signature(std::string_view name)
    {
        if (name.empty())
            return 1;
        const auto first = static_cast<unsigned char>(name.front());
        const auto last = static_cast<unsigned char>(name.back());
        // For "name" the sum is 4 * 7 + 110 * 3 + 101 = 459, and 459 & 63 is 11, so bit 11 is set.
        // The mask also keeps the shift below 64, above which it would be undefined.
        return uint64_t{1} << ((name.size() * 7 + first * 3 + last) & 63);
    }

    std::array<Named, 24> m_inline;
    std::array<xmlNodePtr, 24> m_inlineNodes;
    std::vector<Named> m_more;
    std::vector<xmlNodePtr> m_moreNodes;
    std::span<const Named> m_named;
    std::span<const xmlNodePtr> m_nodes;
    // Begins with the bit of "*", as the constructor adds that entry outside the loop that sets
    // the other bits.
    uint64_t m_signatures = signature("*");
    bool m_hasProvisionalNames = false;
};

// At most how many extensions parsing the element can add: one per
// distinct child element name and per namespaced attribute. Reserved up
// front, as growing by doubling leaves up to half the room unused in every
// object. Names are compared by address (the parser keeps one copy of each
// name), so a repeat from another copy only counts twice. Elements of many
// children (a feed and its entries) are left to grow: the count compares
// every pair.
size_t extensionRoom(const SynXMLElement& element)
{
    constexpr size_t MostChildren = 64;
    const xmlNodePtr node = element.XMLNode();
    if (!node || node->type != XML_ELEMENT_NODE)
        return 0;
    size_t room = 0;
    size_t seen = 0;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        // The 65th child element ends the count with 0, which the caller takes as a reason to
        // reserve nothing.
        if (++seen > MostChildren)
            return 0;
        // Looks for an earlier sibling element of the same name. The walk reaches the child itself
        // only when there is none, so a name counts once, at its first use: entry, entry, title
        // gives 2.
        xmlNodePtr earlier = node->children;
        while (earlier != child && (earlier->type != XML_ELEMENT_NODE || earlier->name != child->name))
            earlier = earlier->next;
        room += earlier == child ? 1 : 0;
    }
    // Attributes without a namespace are left out, since they go to the attribute store and not to
    // the extensions.
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next)
        room += attribute->ns ? 1 : 0;
    return room;
}

// The declarations `declaring` made for `parent` in the cache; null when
// none.
const std::vector<SynExtensionDeclaration>* declarationsInCache(
    const SynExtensionDeclarationsCache* cache, const SynClass& declaring, const SynClass& parent)
{
    if (!cache)
        return nullptr;
    // Searches with find, not operator[], because an empty entry has a meaning: parseElement takes
    // an entry for a class as proof that it has already declared its extensions.
    auto byParent = cache->byDeclaringClass.find(&declaring);
    if (byParent == cache->byDeclaringClass.end())
        return nullptr;
    auto found = byParent->second.find(&parent);
    return found == byParent->second.end() ? nullptr : &found->second;
}

// A lone object and a list holding one equal object are different, although
// objectForExtensionClass reads both alike. Code that fills slots should therefore store a single
// object as such.
bool equalSlots(const SynExtensionSlot& a, const SynExtensionSlot& b)
{
    if (a.isList() != b.isList())
        return false;
    if (!a.isList())
        return isSameOrEqualObject(a.object(), b.object());
    return isSameOrEqualObject(a.objects(), b.objects());
}

std::string addressText(const void* address)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}

}

// --- SynExtensionDeclaration, SynExtensionSlot, SynAttribute ---

std::string SynExtensionDeclaration::description() const
{
    return "SynExtensionDeclaration: {" + parentClass().name() + " can contain " + childClass().name() + "}" +
        (m_isAttribute ? " (attribute)" : "");
}

// The static empty object allows a reference to be returned even when the slot holds a list.
const SynExtensionSlot::Object& SynExtensionSlot::object() const
{
    static const Object none;
    const auto* single = std::get_if<Object>(&stored);
    return single ? *single : none;
}

const SynExtensionSlot::List& SynExtensionSlot::objects() const
{
    static const List none;
    const auto* list = std::get_if<List>(&stored);
    return list ? *list : none;
}

SYN_DEFINE_ROOT_CLASS(SynAttribute, {})

std::shared_ptr<SynAttribute> SynAttribute::attributeWithValue(
    const SynClass& cls, const std::optional<std::string>& value, const std::shared_ptr<SynObjectArena>& arena)
{
    // The cast gives null when `cls` makes something other than an attribute, and null is returned
    // then.
    auto attribute = std::dynamic_pointer_cast<SynAttribute>(cls.make(arena));
    if (attribute)
        attribute->setStringValue(value);
    return attribute;
}

// Compares the values and not the classes. SynObject::isEqual has already paired the slots by
// class before it gets here.
bool SynAttribute::isEqual(const SynExtensionObject& other) const
{
    auto* attribute = dynamic_cast<const SynAttribute*>(&other);
    return attribute && attribute->m_value == m_value;
}

std::shared_ptr<SynExtensionObject> SynAttribute::copy() const
{
    return attributeWithValue(synClass(), m_value);
}

std::string SynAttribute::description() const
{
    const SynClass& cls = synClass();
    std::string name = cls.extensionElementPrefix().empty()
        ? cls.extensionElementLocalName()
        : cls.extensionElementPrefix() + ":" + cls.extensionElementLocalName();
    return cls.name() + " " + addressText(this) + ": {" + name + "=" + m_value.value_or("(null)") + "}";
}

// --- Creation ---

SYN_DEFINE_ROOT_CLASS(SynObject, {})

SynObject::~SynObject() = default;

// The way to make an object in code. It has no parent to borrow from, so init gives it caches of
// its own, and its attribute and content declarations are made at once, since setting a content
// value asserts without them. A parse uses objectWithXMLElement instead.
std::shared_ptr<SynObject> SynObject::objectOfClass(const SynClass& cls)
{
    auto object = std::dynamic_pointer_cast<SynObject>(cls.make());
    OS_ASSERT(object != nullptr);
    if (object)
        object->init();
    return object;
}

// The caches come first, because addParseDeclarations puts its list into the attribute cache.
// Extension declarations are not made here but in parseElement.
void SynObject::init()
{
    setExtensionDeclarationsCache(std::make_shared<SynExtensionDeclarationsCache>());
    setAttributeDeclarationsCache(std::make_shared<SynAttributeDeclarationsCache>());
    addParseDeclarations();
}

// The version is set before init so that the declaration hooks run by init can already ask for it.
void SynObject::initWithServiceVersion(const std::optional<std::string>& serviceVersion)
{
    setServiceVersion(serviceVersion);
    init();
}

// Makes a child during a parse. It takes the arena of the nearest object that has one and notes in
// m_madeInParseArena whether there was any, which later decides where its attributes and text are
// stored.
std::shared_ptr<SynObject> SynObject::objectWithXMLElement(
    const SynClass& cls, const std::shared_ptr<SynXMLElement>& element, SynObject* parent)
{
    const auto& arena = parent ? parent->objectArena() : nullptr;
    auto object = objectPointer(cls.make(arena));
    if (object)
        object->m_madeInParseArena = arena != nullptr;
    // Without an element the object is returned as made, with nothing parsed or declared.
    if (object && element) {
        object->initWithXMLElement(element, parent);
        object->endParse(*element);
    }
    return object;
}

std::shared_ptr<SynObject> SynObject::objectWithXMLElement(const SynClass& cls,
    const std::shared_ptr<SynXMLElement>& element, const std::optional<std::string>& serviceVersion,
    std::shared_ptr<const SynSurrogates> surrogates, bool shouldIgnoreUnknowns)
{
    if (!element)
        return std::dynamic_pointer_cast<SynObject>(cls.make());
    // The parse's objects are made in an arena of its own, which the root
    // holds for the children made under it (see SynObjectArena.h for how
    // the objects keep it alive).
    auto arena = std::make_shared<SynObjectArena>();
    auto object = objectPointer(cls.make(arena));
    if (object) {
        object->m_madeInParseArena = true;
        // Arena and names must be in place before the call below, because the children made inside
        // it look for both through their parents.
        object->mutableRare().objectArena = std::move(arena);
        object->mutableRare().elementNames = std::make_shared<SynElementNames>();
        object->initWithXMLElementParentServiceVersionSurrogatesShouldIgnoreUnknowns(
            element, nullptr, serviceVersion, std::move(surrogates), shouldIgnoreUnknowns);
        object->endParse(*element);
    }
    return object;
}

// The version and the flag given here count for a root. Under a parent, initWithXMLElement
// replaces them with the parent's. Surrogates are set before the parse because children are made,
// and their classes replaced, while it runs.
void SynObject::initWithXMLElementParentServiceVersionSurrogatesShouldIgnoreUnknowns(
    const std::shared_ptr<SynXMLElement>& element, SynObject* parent, const std::optional<std::string>& serviceVersion,
    std::shared_ptr<const SynSurrogates> surrogates, bool shouldIgnoreUnknowns)
{
    setServiceVersion(serviceVersion);
    setSurrogates(std::move(surrogates));
    m_shouldIgnoreUnknowns = shouldIgnoreUnknowns;
    initWithXMLElement(element, parent);
}

void SynObject::initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent)
{
    // Must come first: the caches, names, arena and surrogates used below are found by walking up
    // from this pointer.
    setParent(parent);
    if (parent) {
        // Copies the interned pointer, not the text. If the parent has no version, the default of
        // the parent's class is fixed in the child, whose own class might have a different
        // default.
        m_serviceVersion = parent->m_serviceVersion ? parent->m_serviceVersion
                                                    : internedVersion(parent->synClass().defaultServiceVersion());
        m_shouldIgnoreUnknowns = parent->m_shouldIgnoreUnknowns;
    }
    // The parse uses the caches of the nearest object up the chain that
    // has them (the root of the parse); without any, it makes its own, and
    // an object under a parent drops them once parsed.
    SynExtensionDeclarationsCache* extensionCache = extensionDeclarationsCache();
    SynAttributeDeclarationsCache* attributeCache = attributeDeclarationsCache();
    // The two caches are judged separately, as one may be found further up while the other is not.
    const bool ownExtensionCache = !extensionCache;
    const bool ownAttributeCache = !attributeCache;
    if (ownExtensionCache) {
        setExtensionDeclarationsCache(std::make_shared<SynExtensionDeclarationsCache>());
        extensionCache = extensionDeclarationsCache();
    }
    if (ownAttributeCache) {
        setAttributeDeclarationsCache(std::make_shared<SynAttributeDeclarationsCache>());
        attributeCache = attributeDeclarationsCache();
    }
    parseElement(*element, *extensionCache, *attributeCache);
    // Only an object under a parent drops the cache it made. A root keeps it, so declaration calls
    // after the parse still have a place to go.
    if (parent && ownExtensionCache)
        setExtensionDeclarationsCache(nullptr);
    if (parent && ownAttributeCache)
        setAttributeDeclarationsCache(nullptr);
    // The reference holds the tree for the unknown nodes, which are wrapped only when read. With
    // unknowns ignored there is nothing to read later and the tree need not be held.
    if (!m_shouldIgnoreUnknowns)
        m_sourceElement = element->reference();
}

// What a parse leaves once the object is made: the unknown-node lists of
// the nodes nobody claimed, and no wrappers cached in the element (see the
// header).
void SynObject::endParse(SynXMLElement& element)
{
    m_unknownNodes.compact();
    element.releaseCachedValues();
}

// The steps of a parse: namespaces, every node unknown until claimed, the
// class's declarations (once per class and tree), then extensions,
// attributes, content and child XML.
void SynObject::parseElement(const SynXMLElement& element, SynExtensionDeclarationsCache& extensionCache,
    SynAttributeDeclarationsCache& attributeCache)
{
    setNamespaces(dictionaryForElementNamespaces(element));
    addUnknownChildNodesForElement(element);
    auto& declared = extensionCache.byDeclaringClass;
    if (declared.find(&synClass()) == declared.end()) {
        // The empty entry marks the class as asked before its declarations are made, so a class
        // that declares nothing is not asked again at its next element.
        declared[&synClass()];
        addExtensionDeclarations();
    }
    auto& byClass = attributeCache.byClass;
    // A later object of the class takes the finished list by pointer and skips the declaration
    // hooks.
    if (auto found = byClass.find(&synClass()); found != byClass.end()) {
        m_attributeDeclarations = found->second;
    } else {
        // When the class declares something, mutableAttributeDeclarations has put the list in the
        // cache already and try_emplace changes nothing. Otherwise it stores a null list, which
        // attributeDeclarations reads as no names.
        addParseDeclarations();
        // A class that declares none is not asked again either.
        byClass.try_emplace(&synClass(), m_attributeDeclarations);
    }
    // Later objects of the class in this tree share the list.
    m_sharesAttributeDeclarations = true;
    parseExtensionsForElement(element, extensionCache);
    parseAttributesForElement(element);
    parseContentValueForElement(element);
    keepChildXMLElementsForElement(element);
    // With a name table above, objects with the same element name can share one string; an object
    // parsed without a table makes its own.
    if (SynElementNames* names = elementNames())
        m_elementName = names->nameOf(element);
    else
        m_elementName = std::make_shared<const std::string>(element.name());
}

// --- Extensions ---

SynExtensionSlot* SynObject::slotFor(const SynClass& cls)
{
    // Classes are told apart by address, and a class has at most one slot. The pointer returned
    // goes stale as soon as a slot is added or removed, because the slots live in a vector.
    for (auto& slot : m_extensions) {
        if (slot.extensionClass == &cls)
            return &slot;
    }
    return nullptr;
}

const SynExtensionSlot* SynObject::slotFor(const SynClass& cls) const
{
    // Reuses the one search; nothing is written through the cast.
    return const_cast<SynObject*>(this)->slotFor(cls);
}

void SynObject::removeSlot(const SynClass& cls)
{
    std::erase_if(m_extensions, [&](const SynExtensionSlot& slot) { return slot.extensionClass == &cls; });
}

void SynObject::setObjectForExtensionClass(std::shared_ptr<SynExtensionObject> object, const SynClass& cls)
{
    // Null is the way to remove a value, which lets a setter pass on the result of a factory that
    // gives null for empty text.
    if (!object) {
        removeSlot(cls);
        return;
    }
    ensureObjectHasXMLNameForExtensionClass(*object, cls);
    SynExtensionSlot* slot = slotFor(cls);
    // A new slot goes to the end. For classes that slotsInOutputOrder finds undeclared, this order
    // is also the order in the output. Replacing a value keeps the slot's place.
    if (!slot)
        slot = &m_extensions.emplace_back(SynExtensionSlot{&cls});
    slot->stored = std::move(object);
}

void SynObject::setObjectsForExtensionClass(
    std::optional<std::vector<std::shared_ptr<SynExtensionObject>>> objects, const SynClass& cls)
{
    // A nullopt removes the slot, while an empty list is stored as one: objectsForExtensionClass
    // then returns an empty list and not nullopt.
    if (!objects) {
        removeSlot(cls);
        return;
    }
    for (const auto& object : *objects) {
        // Nulls in the list are stored as they are and skipped again when the list is written.
        if (object)
            ensureObjectHasXMLNameForExtensionClass(*object, cls);
    }
    SynExtensionSlot* slot = slotFor(cls);
    if (!slot)
        slot = &m_extensions.emplace_back(SynExtensionSlot{&cls});
    slot->stored = std::move(*objects);
}

void SynObject::addObjectForExtensionClass(std::shared_ptr<SynExtensionObject> object, const SynClass& cls)
{
    if (!object)
        return;
    // The slot changes form as objects arrive: adding a, b and c gives first a, then the list {a,
    // b}, then {a, b, c}.
    SynExtensionSlot* slot = slotFor(cls);
    if (!slot) {
        setObjectForExtensionClass(std::move(object), cls);
        return;
    }
    ensureObjectHasXMLNameForExtensionClass(*object, cls);
    // The list is built from the old object before the assignment replaces what the slot holds.
    if (!slot->isList())
        slot->stored = SynExtensionSlot::List{std::get<SynExtensionSlot::Object>(std::move(slot->stored))};
    std::get<SynExtensionSlot::List>(slot->stored).push_back(std::move(object));
}

void SynObject::removeObjectForExtensionClass(const SynExtensionObject& object, const SynClass& cls)
{
    SynExtensionSlot* slot = slotFor(cls);
    if (!slot)
        return;
    // Removes every item equal to `object`, not just the same one. A list emptied this way stays
    // as an empty slot, whereas a lone object takes its slot with it.
    if (auto* list = std::get_if<SynExtensionSlot::List>(&slot->stored)) {
        std::erase_if(*list, [&](const auto& item) { return item && item->isEqual(object); });
        return;
    }
    if (slot->object() && slot->object()->isEqual(object))
        removeSlot(cls);
}

// Of a list only the first object is returned, so a caller that can meet several has to use
// objectsForExtensionClass.
std::shared_ptr<SynExtensionObject> SynObject::objectForExtensionClass(const SynClass& cls) const
{
    const SynExtensionSlot* slot = slotFor(cls);
    if (!slot)
        return nullptr;
    if (!slot->isList())
        return slot->object();
    return slot->objects().empty() ? nullptr : slot->objects().front();
}

std::optional<std::vector<std::shared_ptr<SynExtensionObject>>> SynObject::objectsForExtensionClass(
    const SynClass& cls) const
{
    const SynExtensionSlot* slot = slotFor(cls);
    if (!slot)
        return std::nullopt;
    if (slot->isList())
        return slot->objects();
    // A lone object is wrapped, so callers deal with lists only; nullopt means that there is no
    // slot.
    return std::vector<std::shared_ptr<SynExtensionObject>>{slot->object()};
}

void SynObject::setAttributeValueForExtensionClass(
    const std::optional<std::string>& value, const SynClass& attributeClass)
{
    // Attribute extensions use the same slots as child elements, keyed by the attribute's class,
    // so a missing value removes the slot.
    setObjectForExtensionClass(
        value ? SynAttribute::attributeWithValue(attributeClass, value) : nullptr, attributeClass);
}

std::optional<std::string> SynObject::attributeValueForExtensionClass(const SynClass& attributeClass) const
{
    auto attribute = std::dynamic_pointer_cast<SynAttribute>(objectForExtensionClass(attributeClass));
    return attribute ? attribute->stringValue() : std::nullopt;
}

void SynObject::ensureObjectHasXMLNameForExtensionClass(SynExtensionObject& object, const SynClass& cls)
{
    SynObject* element = object.asObject();
    // Fills in a name only where there is none, so a parsed object keeps the name, prefix
    // included, that its document used. Attributes are not element objects and are passed over.
    if (element && (!element->m_elementName || element->m_elementName->empty()) && cls.isExtension())
        element->setElementName(cls.qualifiedName());
}

// --- Declarations ---

void SynObject::addExtensionDeclarations()
{
    for (const SynClass* level : synClass().lineage()) {
        for (const SynChildDeclaration& child : level->spec().children) {
            // A child without a parentClass is declared for this object's own class, even when a
            // base class lists it. One with a parentClass is declared on that class's behalf, and
            // parseExtensionsForElement finds it when such an element is parsed below an object of
            // this class.
            const SynClass& parentClass = child.parentClass ? child.parentClass() : synClass();
            addExtensionDeclarationForParentClass(parentClass, child.childClass(), child.isAttribute);
        }
        if (level->spec().extensionDeclarations)
            level->spec().extensionDeclarations(*this);
    }
}

void SynObject::addParseDeclarations()
{
    for (const SynClass* level : synClass().lineage()) {
        const SynClassSpec& spec = level->spec();
        // The test avoids creating a list for a class without attributes.
        if (!spec.attributes.empty())
            addLocalAttributeDeclarations(spec.attributes);
        // Content and child XML are recorded as markers in the same list as the attribute names,
        // where hasDeclaredContentValue and hasDeclaredChildXMLElements look for them.
        if (spec.content)
            addContentValueDeclaration();
        if (spec.childXML)
            addChildXMLElementsDeclaration();
        if (spec.parseDeclarations)
            spec.parseDeclarations(*this);
    }
}

void SynObject::addExtensionDeclarationForParentClass(const SynClass& parent, const SynClass& child, bool isAttribute)
{
    // Declarations live in a cache and not in the object, so without a cache in reach the call has
    // no effect.
    SynExtensionDeclarationsCache* cache = extensionDeclarationsCache();
    if (!cache)
        return;
    cache->byDeclaringClass[&synClass()][&parent].emplace_back(parent, child, isAttribute);
    // This set is the quick test at the start of parseExtensionsForElement; a parent class missing
    // from it would have its children skipped. Removing a declaration leaves the class in the set,
    // which costs a search but loses nothing.
    cache->parentClasses.insert(&parent);
}

void SynObject::addExtensionDeclarationForParentClass(
    const SynClass& parent, const std::vector<const SynClass*>& children)
{
    for (const SynClass* child : children)
        addExtensionDeclarationForParentClass(parent, *child);
}

void SynObject::addAttributeExtensionDeclarationForParentClass(const SynClass& parent, const SynClass& child)
{
    addExtensionDeclarationForParentClass(parent, child, true);
}

// Reaches only what this object's own class has declared; the same pair declared by another class
// stays.
void SynObject::removeExtensionDeclarationForParentClass(const SynClass& parent, const SynClass& child)
{
    if (SynExtensionDeclarationsCache* cache = extensionDeclarationsCache())
        std::erase(cache->byDeclaringClass[&synClass()][&parent], SynExtensionDeclaration(parent, child, false));
}

void SynObject::removeAttributeExtensionDeclarationForParentClass(const SynClass& parent, const SynClass& child)
{
    if (SynExtensionDeclarationsCache* cache = extensionDeclarationsCache())
        std::erase(cache->byDeclaringClass[&synClass()][&parent], SynExtensionDeclaration(parent, child, true));
}

const std::vector<SynExtensionDeclaration>* SynObject::extensionDeclarationsForParentClass(const SynClass& parent) const
{
    return declarationsInCache(extensionDeclarationsCache(), synClass(), parent);
}

SynExtensionDeclarationsCache* SynObject::extensionDeclarationsCache() const
{
    // Without a cache anywhere up the chain the result is null, which initWithXMLElement takes as
    // the sign to make one.
    const auto* cache = nearestRareField(&Rare::extensionDeclarationsCache);
    return cache ? cache->get() : nullptr;
}

SynAttributeDeclarationsCache* SynObject::attributeDeclarationsCache() const
{
    const auto* cache = nearestRareField(&Rare::attributeDeclarationsCache);
    return cache ? cache->get() : nullptr;
}

SynElementNames* SynObject::elementNames() const
{
    const auto* names = nearestRareField(&Rare::elementNames);
    return names ? names->get() : nullptr;
}

// Returns a reference, so even the answer "none" needs an object that lasts. This object's own
// field, or the static Rare behind rare(), supplies that null pointer.
const std::shared_ptr<SynObjectArena>& SynObject::objectArena() const
{
    const auto* arena = nearestRareField(&Rare::objectArena);
    return arena ? *arena : rare().objectArena;
}

void SynObject::setExtensionDeclarationsCache(std::shared_ptr<SynExtensionDeclarationsCache> cache)
{
    // Storing null in an object that has no rare fields must not allocate them. The other setters
    // of rare fields make the same test.
    if (m_rare || cache)
        mutableRare().extensionDeclarationsCache = std::move(cache);
}

void SynObject::setAttributeDeclarationsCache(std::shared_ptr<SynAttributeDeclarationsCache> cache)
{
    if (m_rare || cache)
        mutableRare().attributeDeclarationsCache = std::move(cache);
}

void SynObject::clearExtensionDeclarationsCache()
{
    // Clears only a cache held by this object, not one found further up. The classes then count as
    // not asked and declare again at their next parse.
    if (const auto& cache = rare().extensionDeclarationsCache)
        cache->byDeclaringClass.clear();
}

// The list an object declares into: while the class's declarations are
// made, the tree's list for the class (taken or created); once made, the
// object's own, copied from the shared one on its first change.
std::vector<std::string>& SynObject::mutableAttributeDeclarations()
{
    if (!m_attributeDeclarations) {
        SynAttributeDeclarationsCache* cache = attributeDeclarationsCache();
        std::shared_ptr<std::vector<std::string>> list;
        if (cache) {
            // The object and the cache get the same list, so names added after this are seen
            // through both. parseElement sets the sharing flag once the declarations are complete.
            auto& cached = cache->byClass[&synClass()];
            if (!cached)
                cached = std::make_shared<std::vector<std::string>>();
            list = cached;
        } else {
            list = std::make_shared<std::vector<std::string>>();
        }
        m_attributeDeclarations = std::move(list);
        m_sharesAttributeDeclarations = false;
    } else if (m_sharesAttributeDeclarations) {
        // Without this copy, a name added to one object would appear on the other objects of its
        // class in the tree.
        m_attributeDeclarations = std::make_shared<std::vector<std::string>>(*m_attributeDeclarations);
        m_sharesAttributeDeclarations = false;
    }
    return *m_attributeDeclarations;
}

void SynObject::addLocalAttributeDeclarations(const std::vector<std::string_view>& names)
{
    auto& list = mutableAttributeDeclarations();
    for (std::string_view name : names)
        list.emplace_back(name);
}

void SynObject::addAttributeDeclarationMarker(std::string_view marker)
{
    // Tested before mutableAttributeDeclarations is called, so that a repeated marker does not
    // cause a shared list to be copied.
    if (containsName(attributeDeclarations(), marker))
        return;
    mutableAttributeDeclarations().emplace_back(marker);
}

const std::vector<std::string>& SynObject::attributeDeclarations() const
{
    static const std::vector<std::string> none;
    return m_attributeDeclarations ? *m_attributeDeclarations : none;
}

// Gives this object a list of its own; the cache and the other objects of the class keep theirs.
void SynObject::setAttributeDeclarations(std::vector<std::string> names)
{
    m_attributeDeclarations = std::make_shared<std::vector<std::string>>(std::move(names));
    m_sharesAttributeDeclarations = false;
}

// --- Attributes ---

void SynObject::setStringValueForAttribute(const std::optional<std::string>& value, std::string_view name)
{
    if (value)
        m_attributes.set(name, *value);
    else
        m_attributes.remove(name);
}

std::optional<std::string> SynObject::stringValueForAttribute(std::string_view name) const
{
    return m_attributes.valueForKey(name);
}

std::optional<int32_t> SynObject::intNumberForAttribute(std::string_view name) const
{
    const auto value = m_attributes.get(name);
    // An empty value counts as missing here.
    if (!value || value->empty())
        return std::nullopt;
    return feed_text::leadingInteger32(*value);
}

std::optional<int64_t> SynObject::longLongNumberForAttribute(std::string_view name) const
{
    const auto value = m_attributes.get(name);
    if (!value)
        return std::nullopt;
    // Unlike the 32-bit getter, an empty value reads as 0 and only a missing attribute gives
    // nullopt.
    if (value->empty())
        return 0;
    return feed_text::leadingInteger(*value);
}

std::optional<double> SynObject::doubleNumberForAttribute(std::string_view name) const
{
    const auto value = m_attributes.get(name);
    return value ? SynUtilities::doubleNumberOrInfForString(*value) : std::nullopt;
}

std::optional<os::Decimal> SynObject::decimalNumberForAttribute(std::string_view name) const
{
    const auto value = m_attributes.get(name);
    if (!value || value->empty())
        return std::nullopt;
    // Only here is the text trimmed before it is converted; the other getters hand it on as it
    // stands.
    return os::Decimal::parse(feed_text::trimWhitespaceAndNewlines(*value));
}

std::optional<SynDateTime> SynObject::dateTimeForAttribute(std::string_view name) const
{
    const auto value = m_attributes.get(name);
    if (!value || value->empty())
        return std::nullopt;
    return SynDateTime::dateTimeWithRFC3339String(*value);
}

std::optional<os::Url> SynObject::URLForAttribute(std::string_view name) const
{
    const auto value = m_attributes.get(name);
    if (!value || value->empty())
        return std::nullopt;
    return os::Url::parse(*value);
}

bool SynObject::boolValueForAttribute(std::string_view name, bool defaultValue) const
{
    const auto value = m_attributes.get(name);
    // Text other than the two words falls back to the default: "1" is true when the default is
    // true, as it is not "false", and false when the default is false, as it is not "true".
    if (defaultValue)
        return !value || !feed_text::equalsIgnoringCase(*value, "false");
    return value && feed_text::equalsIgnoringCase(*value, "true");
}

void SynObject::setBoolValue(bool value, bool defaultValue, std::string_view name)
{
    // The default is stored as a missing attribute, so it must be the same one that
    // boolValueForAttribute is given when the value is read back.
    if (value == defaultValue)
        m_attributes.remove(name);
    else
        setExplicitBoolValue(value, name);
}

// Writes the attribute even where the value is the default, for cases in which its presence
// matters.
void SynObject::setExplicitBoolValue(bool value, std::string_view name)
{
    m_attributes.set(name, value ? "true" : "false");
}

void SynObject::setIntegerValueForAttribute(std::optional<int64_t> value, std::string_view name)
{
    setStringValueForAttribute(value ? std::optional(feed_text::numberText(*value)) : std::nullopt, name);
}

void SynObject::setDoubleValueForAttribute(std::optional<double> value, std::string_view name)
{
    setStringValueForAttribute(value ? std::optional(feed_text::numberText(*value)) : std::nullopt, name);
}

void SynObject::setDecimalNumberValue(const std::optional<os::Decimal>& value, std::string_view name)
{
    setStringValueForAttribute(value ? std::optional(value->toString()) : std::nullopt, name);
}

void SynObject::setDateTimeValue(const std::optional<SynDateTime>& value, std::string_view name)
{
    setStringValueForAttribute(value ? std::optional(value->RFC3339String()) : std::nullopt, name);
}

// --- Content value, child XML ---

bool SynObject::hasDeclaredContentValue() const
{
    return containsName(attributeDeclarations(), ContentMarker);
}

std::optional<std::string> SynObject::contentStringValue() const
{
    // Points out a class whose specification lacks the content: its text would be neither parsed
    // nor written.
    if (!hasDeclaredContentValue())
        os::assertionFailed(
            (synClass().name() + " getting undeclared content value").c_str(), __func__, __FILE__, __LINE__);
    return m_contentValue.value();
}

void SynObject::setContentStringValue(const std::optional<std::string>& value)
{
    if (!hasDeclaredContentValue())
        os::assertionFailed(
            (synClass().name() + " setting undeclared content value").c_str(), __func__, __FILE__, __LINE__);
    // When keepsContentValue() says no, the value is stored as missing.
    // parseContentValueForElement does the same, so parsed and assigned text follow one rule.
    m_contentValue.set(keepsContentValue() ? std::optional<std::string_view>(value) : std::nullopt);
}

bool SynObject::hasDeclaredChildXMLElements() const
{
    return containsName(attributeDeclarations(), ChildXMLMarker);
}

void SynObject::setChildXMLElements(std::vector<std::shared_ptr<SynXMLNode>> elements)
{
    if (m_rare || !elements.empty())
        mutableRare().childXMLElements = std::move(elements);
}

void SynObject::addChildXMLElement(std::shared_ptr<SynXMLNode> element)
{
    if (element)
        mutableRare().childXMLElements.push_back(std::move(element));
}

// --- Namespaces ---

void SynObject::setNamespaces(std::optional<SynStringDictionary> namespaces)
{
    if (m_rare || namespaces)
        mutableRare().namespaces = std::move(namespaces);
}

void SynObject::addNamespaces(const SynStringDictionary& namespaces)
{
    auto& own = mutableRare().namespaces;
    if (!own)
        own.emplace();
    // A prefix that is already bound gets the new URI; the object's other prefixes stay.
    for (const auto& [prefix, uri] : namespaces)
        own->set(prefix, uri);
}

std::optional<SynStringDictionary> SynObject::completeNamespaces() const
{
    const auto& own = namespaces();
    SynObject* up = parent();
    if (!up)
        return own;
    // The parent's bindings go in first and the object's own are set over them, so the nearest
    // wins: with gd bound to A at the root and to B here, the result has B.
    std::optional<SynStringDictionary> complete = up->completeNamespaces();
    if (!own)
        return complete;
    if (!complete)
        complete.emplace();
    for (const auto& [prefix, uri] : *own)
        complete->set(prefix, uri);
    return complete;
}

void SynObject::pruneInheritedNamespaces()
{
    const auto& own = namespaces();
    SynObject* up = parent();
    // A root inherits nothing, so its declarations stay as they are.
    if (!up || !own || own->isEmpty())
        return;
    std::optional<SynStringDictionary> inherited = up->completeNamespaces();
    SynStringDictionary kept;
    for (const auto& [prefix, uri] : *own) {
        const std::string* theirs = inherited ? inherited->get(prefix) : nullptr;
        // A prefix bound above to another URI has to stay, or names using it would fall under the
        // outer URI. Only an exact repeat of an inherited binding is dropped.
        if (!theirs || *theirs != uri)
            kept.set(prefix, uri);
    }
    setNamespaces(std::move(kept));
}

std::optional<SynStringDictionary> SynObject::dictionaryForElementNamespaces(const SynXMLElement& element)
{
    auto declarations = element.namespaces();
    // Returning nullopt and not an empty dictionary lets setNamespaces do without rare fields for
    // an element that declares nothing.
    if (declarations.empty())
        return std::nullopt;
    SynStringDictionary namespaces;
    for (const auto& declaration : declarations)
        namespaces.set(declaration->name(), declaration->stringValue().value_or(""));
    return namespaces;
}

// --- Name, parent, versions ---

std::optional<std::string> SynObject::elementName() const
{
    return m_elementName ? std::optional<std::string>(*m_elementName) : std::nullopt;
}

void SynObject::setElementName(const std::optional<std::string>& name)
{
    m_elementName = name ? std::make_shared<const std::string>(*name) : nullptr;
}

void SynObject::setParent(SynObject* parent)
{
    m_parentPointer = parent;
    // A weak pointer, because a parent owns its children: a strong one back would form a cycle and
    // neither would be freed.
    m_parent = parent ? parent->weak_from_this() : std::weak_ptr<SynObject>();
}

std::optional<std::string> SynObject::serviceVersion() const
{
    return m_serviceVersion ? std::optional<std::string>(*m_serviceVersion) : synClass().defaultServiceVersion();
}

void SynObject::setServiceVersion(const std::optional<std::string>& version)
{
    m_serviceVersion = internedVersion(version);
}

std::optional<std::string> SynObject::coreProtocolVersion() const
{
    return serviceVersion();
}

bool SynObject::isCoreProtocolVersion1() const
{
    // A missing version, or one that does not start with a number, counts as 0 and thus as version
    // 1. "1.0" gives 1 and is version 1, "2.1" gives 2 and is not.
    return feed_text::leadingInteger(coreProtocolVersion().value_or("")).value_or(0) < 2;
}

bool SynObject::isServiceVersionAtLeast(std::string_view version) const
{
    return SynUtilities::compareVersion(serviceVersion().value_or(""), version) != -1;
}

bool SynObject::isServiceVersionAtMost(std::string_view version) const
{
    return SynUtilities::compareVersion(serviceVersion().value_or(""), version) != 1;
}

// --- Properties ---

const SynObject::Rare& SynObject::rare() const
{
    // Reading does not allocate. Objects without rare fields share this one empty record, which is
    // why it is handed out as const.
    static const Rare none;
    return m_rare ? *m_rare : none;
}

SynObject::Rare& SynObject::mutableRare()
{
    if (!m_rare)
        m_rare = std::make_unique<Rare>();
    return *m_rare;
}

void SynObject::setUserData(std::any data)
{
    if (m_rare || data.has_value())
        mutableRare().userData = std::move(data);
}

void SynObject::setSurrogates(std::shared_ptr<const SynSurrogates> surrogates)
{
    if (m_rare || surrogates)
        mutableRare().surrogates = std::move(surrogates);
}

std::shared_ptr<SynXMLElement> SynObject::sourceElement() const
{
    return std::static_pointer_cast<SynXMLElement>(SynXMLNode::nodeForReference(m_sourceElement));
}

std::any SynObject::propertyForKey(std::string_view key) const
{
    // Without a source element the result is an empty any, not one that holds a null pointer, so
    // has_value() tells whether there is one.
    if (key == ElementPropertyKey)
        return m_sourceElement.node ? std::any(sourceElement()) : std::any();
    const auto& properties = rare().properties;
    auto found = properties.find(key);
    return found == properties.end() ? std::any() : found->second;
}

void SynObject::setPropertyForKey(std::any value, std::string_view key)
{
    if (key == ElementPropertyKey) {
        // A value of another type, an empty value and a null element pointer all clear the
        // reference.
        auto* element = std::any_cast<std::shared_ptr<SynXMLElement>>(&value);
        wrapUnknownNodes();
        m_sourceElement = element && *element ? (*element)->reference() : SynXMLNode::Reference();
        return;
    }
    // An empty value removes the entry, and must not allocate rare fields just to find nothing to
    // remove.
    if (!value.has_value()) {
        if (!m_rare)
            return;
        if (auto found = m_rare->properties.find(key); found != m_rare->properties.end())
            m_rare->properties.erase(found);
        return;
    }
    mutableRare().properties.insert_or_assign(std::string(key), std::move(value));
}

std::map<std::string, std::any> SynObject::properties() const
{
    std::map<std::string, std::any> all;
    all.insert(rare().properties.begin(), rare().properties.end());
    // The source element is not in the map but is added here under its reserved key, so that
    // setProperties can take this result and restore it.
    if (m_sourceElement.node)
        all.emplace(ElementPropertyKey, sourceElement());
    return all;
}

// The unknown nodes of a parse are wrapped when first read, kept alive by
// the source element's tree: they are wrapped before that reference goes.
void SynObject::wrapUnknownNodes() const
{
    unknownChildren();
    unknownAttributes();
}

void SynObject::setProperties(std::map<std::string, std::any> properties)
{
    if (m_rare)
        m_rare->properties.clear();
    wrapUnknownNodes();
    m_sourceElement = {};
    // Goes through setPropertyForKey so that the reserved key reaches m_sourceElement and empty
    // values are left out.
    for (auto& [key, value] : properties)
        setPropertyForKey(std::move(value), key);
}

// --- Equality, copy, description ---

bool SynObject::isEqual(const SynExtensionObject& other) const
{
    if (&other == this)
        return true;
    auto* object = dynamic_cast<const SynObject*>(&other);
    // `other` may be of a derived class but not of a base class, so for two such objects the
    // answer depends on which one is asked.
    if (!object || !object->synClass().isSubclassOf(synClass()))
        return false;
    // Each class has at most one slot. With equal counts it is therefore enough to find each slot
    // of this object in the other; no second pass the other way is needed.
    if (m_extensions.size() != object->m_extensions.size())
        return false;
    for (const auto& slot : m_extensions) {
        const SynExtensionSlot* theirs = object->slotFor(*slot.extensionClass);
        if (!theirs || !equalSlots(slot, *theirs))
            return false;
    }
    // Element name, namespaces, service version and unknown nodes take no part in equality.
    return hasAttributesEqualToAttributesOf(*object) && hasContentValueEqualToContentValueOf(*object) &&
        hasChildXMLElementsEqualToChildXMLElementsOf(*object);
}

bool SynObject::hasAttributesEqualToAttributesOf(const SynObject& other) const
{
    const SynClass& cls = synClass();
    bool ignoresAny = false;
    for (const SynClass* level : cls.lineage())
        ignoresAny = ignoresAny || !level->spec().ignoredForEquality.empty();
    // If no class in the lineage ignores a name, the whole stores are compared, undeclared
    // attributes included. Otherwise only declared attributes are, one by one, leaving out the
    // ignored ones.
    if (!ignoresAny)
        return m_attributes == other.m_attributes;
    for (const std::string& name : attributeDeclarations()) {
        if (cls.ignoresForEquality(name))
            continue;
        if (stringValueForAttribute(name) != other.stringValueForAttribute(name))
            return false;
    }
    return true;
}

bool SynObject::hasContentValueEqualToContentValueOf(const SynObject& other) const
{
    // A class without content has nothing to compare, so this counts as equal.
    return !hasDeclaredContentValue() || m_contentValue == other.m_contentValue;
}

bool SynObject::hasChildXMLElementsEqualToChildXMLElementsOf(const SynObject& other) const
{
    return !hasDeclaredChildXMLElements() || isSameOrEqualObject(childXMLElements(), other.childXMLElements());
}

std::shared_ptr<SynExtensionObject> SynObject::copy() const
{
    return copyObject();
}

std::shared_ptr<SynObject> SynObject::copyObject() const
{
    // The copy starts with caches of its own and without a parent, so it does not depend on the
    // original's tree. Surrogates, properties and user data are not carried over.
    auto result = objectOfClass(synClass());
    result->m_elementName = m_elementName;
    result->m_serviceVersion = m_serviceVersion;
    result->setNamespaces(namespaces());
    // What init() added (an entry's kind category) is replaced, not doubled.
    result->m_extensions.clear();
    for (const SynExtensionSlot& slot : m_extensions) {
        SynExtensionSlot copied{slot.extensionClass};
        if (slot.isList()) {
            SynExtensionSlot::List items;
            // Each stored object makes its own copy, so changes to the copy's children do not
            // reach the original. A null entry stays null and keeps its place.
            for (const auto& item : slot.objects())
                items.push_back(item ? item->copy() : nullptr);
            copied.stored = std::move(items);
        } else if (slot.object()) {
            copied.stored = slot.object()->copy();
        }
        result->m_extensions.push_back(std::move(copied));
    }
    result->m_attributes = m_attributes;
    // The copy gets a list of its own in place of the one made by init, as the original may have
    // had declarations added or removed.
    result->setAttributeDeclarations(attributeDeclarations());
    if (hasDeclaredContentValue())
        result->m_contentValue = m_contentValue;
    if (hasDeclaredChildXMLElements())
        result->setChildXMLElements(SynUtilities::arrayWithCopiesOfObjectsInArray(childXMLElements()));
    result->m_shouldIgnoreUnknowns = m_shouldIgnoreUnknowns;
    if (!m_shouldIgnoreUnknowns) {
        // Reading the unknown nodes wraps them first if a parse left them unwrapped. The copy
        // receives copies of them and has no source element.
        result->setUnknownChildren(SynUtilities::arrayWithCopiesOfObjectsInArray(unknownChildren()));
        result->setUnknownAttributes(SynUtilities::arrayWithCopiesOfObjectsInArray(unknownAttributes()));
    }
    return result;
}

std::string SynObject::description() const
{
    return descriptionWithItems(itemsForDescription());
}

std::string SynObject::descriptionWithItems(const std::vector<std::string>& items) const
{
    std::string text = synClass().name() + " " + addressText(this);
    if (items.empty())
        return text;
    text += ": {";
    for (size_t k = 0; k < items.size(); ++k)
        text += (k ? " " : "") + items[k];
    return text + "}";
}

std::vector<std::string> SynObject::itemsForDescription() const
{
    std::vector<std::string> items;
    for (const std::string& name : attributeDeclarations()) {
        if (auto value = stringValueForAttribute(name))
            items.push_back(name + ":" + *value);
    }
    // Reads the stored value directly, because contentStringValue would assert for a class without
    // content.
    if (const auto text = m_contentValue.view(); hasDeclaredContentValue() && text)
        items.push_back("content:" + std::string(*text));
    if (!m_extensions.empty()) {
        std::vector<std::string> names;
        for (const auto& slot : m_extensions) {
            std::string name = qualifiedNameForExtensionClass(*slot.extensionClass);
            // The count appears for an empty list or for several objects, as in gd:name(3). A list
            // of one looks like a lone object.
            if (slot.isList() && slot.objects().size() != 1)
                name += "(" + std::to_string(slot.objects().size()) + ")";
            names.push_back(std::move(name));
        }
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                // std::tolower is undefined for negative values, which the bytes of UTF-8 text can
                // be where char is signed; hence the casts.
                return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
            });
        });
        std::string joined;
        for (const auto& name : names)
            joined += (joined.empty() ? "" : ",") + name;
        items.push_back("extensions:(" + joined + ")");
    }
    if (hasDeclaredChildXMLElements() && !childXMLElements().empty()) {
        std::string xml;
        for (const auto& element : childXMLElements())
            xml += element->XMLString().value_or("");
        items.push_back("XML:" + xml);
    }
    return items;
}

// --- Parse steps ---

void SynObject::addUnknownChildNodesForElement(const SynXMLElement& element)
{
    const xmlNodePtr node = element.XMLNode();
    if (m_shouldIgnoreUnknowns || !node || node->type != XML_ELEMENT_NODE)
        return;
    m_unknownNodes.beginParse(node);
}

void SynObject::parseExtensionsForElement(const SynXMLElement& element, SynExtensionDeclarationsCache& nearestCache)
{
    // Each object up the chain reads the nearest cache at or above it: the
    // same as the object below it read, unless that one holds its own.
    const auto cacheBelow = [&](const SynObject* below, const SynObject& declaring,
                                SynExtensionDeclarationsCache* cache) {
        // The walk starts at the object being parsed, with the cache that its caller has already
        // found.
        if (!below)
            return &nearestCache;
        return below->m_rare && below->m_rare->extensionDeclarationsCache ? declaring.extensionDeclarationsCache()
                                                                          : cache;
    };
    // Most elements are of a class nothing declares children for (every
    // leaf): they look at neither their children nor the declarations.
    bool declared = false;
    {
        SynExtensionDeclarationsCache* cache = nullptr;
        const SynObject* below = nullptr;
        for (const SynObject* declaring = this; declaring && !declared;
             below = declaring, declaring = declaring->parent()) {
            SynExtensionDeclarationsCache* nearest = cacheBelow(below, *declaring, cache);
            // A cache is asked only when it differs from the one asked below. In a tree whose
            // single cache is at the root, this makes one lookup however deep the element lies.
            if (nearest != cache || !below)
                declared = nearest && nearest->parentClasses.contains(&synClass());
            cache = nearest;
        }
    }
    if (!declared)
        return;
    // Built only once some declaration is known to exist, because it visits and sorts all the
    // children.
    const ChildNames candidates(element);
    if (size_t room = extensionRoom(element))
        m_extensions.reserve(m_extensions.size() + room);
    SynExtensionDeclarationsCache* cache = nullptr;
    const SynObject* below = nullptr;
    // Goes from this object up to the root and asks what each one's class has declared for the
    // class being parsed. This is how a class high in the tree can add children to elements far
    // below it.
    for (const SynObject* declaring = this; declaring; below = declaring, declaring = declaring->parent()) {
        cache = cacheBelow(below, *declaring, cache);
        const auto* found = declarationsInCache(cache, declaring->synClass(), synClass());
        if (!found)
            continue;
        // By index over the declarations there were at the start: parsing a
        // child may declare more for its own class in the same cache.
        const size_t count = found->size();
        for (size_t index = 0; index < count && index < found->size(); ++index) {
            // A copy and not a reference: parsing a child can add declarations to this same vector
            // and move its elements.
            const SynExtensionDeclaration declaration = (*found)[index];
            const SynClass& child = declaration.childClass();
            const std::string_view localName = child.spec().localName;
            const std::span<const xmlNodePtr> named =
                declaration.isAttribute() ? std::span<const xmlNodePtr>() : candidates.named(localName);
            if (!declaration.isAttribute() && named.empty())
                continue;
            // A nearer object, or an earlier declaration, has filled this slot already. Parsing
            // again would replace the objects made from the same nodes.
            if (slotFor(child))
                continue;
            if (declaration.isAttribute()) {
                // Reading the value also claims the attribute, so gd:etag, for instance, ends up
                // in its slot and not among the unknown attributes.
                if (auto value = stringForExtensionAttribute(child, element))
                    setObjectForExtensionClass(SynAttribute::attributeWithValue(child, value, objectArena()), child);
                continue;
            }
            // The qualified name's local part is the declared local name
            // when that has no colon; otherwise the lookup asks every child.
            parseExtensionChildren(
                element, qualifiedNameForExtensionClass(child), child, candidates.lookupAmong(localName, named));
        }
    }
}

void SynObject::parseAttributesForElement(const SynXMLElement& element)
{
    const auto& declared = attributeDeclarations();
    const xmlNodePtr node = element.XMLNode();
    // Without declared names the attributes are left alone, and those that no extension claimed
    // stay unknown.
    if (declared.empty() || !node || node->type != XML_ELEMENT_NODE)
        return;
    // One walk over the attributes, each one's name read once and compared
    // with every declared name. The declared ones wait here (elements carry
    // a few) so that they go into the store's one block, from the parse's
    // arena; a longer run is taken in turns of that many, still in
    // document order. Values are read in place, but for the rare one made
    // of several nodes (entity references), joined here.
    constexpr size_t Turn = 16;
    std::array<SynAttributes::Entry, Turn> waiting;
    std::vector<std::string> joined;
    size_t count = 0;
    // Hands the gathered run to the store. The waiting views can point into `joined`, so that list
    // is cleared only after setAll has returned.
    const auto takeWaiting = [&] {
        if (count == 0)
            return;
        m_attributes.setAll(std::span(waiting.data(), count), m_madeInParseArena ? objectArena().get() : nullptr);
        count = 0;
        joined.clear();
    };
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
        const auto attributeNode = reinterpret_cast<xmlNodePtr>(attribute);
        const auto parts = SynXMLNode::qualifiedNamePartsOfXMLNode(attributeNode);
        const auto name = std::find_if(
            declared.begin(), declared.end(), [&](const std::string& candidate) { return parts.matches(candidate); });
        // An attribute that is not declared is passed over: either an extension has claimed it
        // already, or it stays unknown and is written back.
        if (name == declared.end())
            continue;
        // The test comes before the next entry is added, so 40 declared attributes go in as 16, 16
        // and, after the loop, 8.
        if (count == Turn)
            takeWaiting();
        auto value = SynXMLNode::plainValueOfXMLNode(attributeNode);
        if (!value) {
            // Room for a whole turn, so that the views taken stay put.
            joined.reserve(Turn);
            value = joined.emplace_back(SynXMLNode::stringValueOfXMLNode(attributeNode).value_or(""));
        }
        // Stored under the declared name and not under the document's spelling, so that the
        // getters find it by the name they ask for.
        waiting[count++] = {*name, *value};
        m_unknownNodes.claim(attributeNode);
    }
    takeWaiting();
}

void SynObject::parseContentValueForElement(const SynXMLElement& element)
{
    if (!hasDeclaredContentValue())
        return;
    std::string joined;
    // The text is read even when it is not going to be kept: reading claims the text nodes, which
    // would otherwise be written back as unknown children.
    const std::string_view text = textFromElement(element, joined);
    m_contentValue.set(
        keepsContentValue() ? std::optional(text) : std::nullopt, m_madeInParseArena ? objectArena().get() : nullptr);
}

void SynObject::keepChildXMLElementsForElement(const SynXMLElement& element)
{
    if (!hasDeclaredChildXMLElements())
        return;
    for (const auto& child : element.children()) {
        if (child->kind() != SynXMLNode::Kind::Element)
            continue;
        // The copy is what gets written later. The original must be claimed as well, or the same
        // element would appear twice in the output, once from here and once as an unknown node.
        addChildXMLElement(child->copy());
        handleParsedElement(*child);
    }
}

std::shared_ptr<SynObject> SynObject::makeChild(const SynClass* cls, const std::shared_ptr<SynXMLElement>& child)
{
    // Without a fixed class, the element itself decides which class is made; if none fits, there
    // is no object.
    if (!cls)
        cls = objectClassForXMLElement(synClass(), *child);
    if (!cls)
        return nullptr;
    // Surrogates are applied last, so a class chosen by the element can be replaced too. Passing
    // `this` as the parent gives the child its version, caches and arena.
    return objectWithXMLElement(classOrSurrogateForClass(*cls), child, this);
}

std::shared_ptr<SynObject> SynObject::makeChild(const SynClass* cls, const SynXMLElement& parent, xmlNodePtr child)
{
    // The object keeps the child's node and tree, not its wrapper.
    SynXMLElement::Scoped element(child, parent.reference().tree);
    return makeChild(cls, element.shared());
}

void SynObject::childrenNamed(const SynXMLElement& element, std::string_view qualifiedName,
    const std::optional<std::string>& uri, std::vector<xmlNodePtr>& found,
    std::optional<std::span<const xmlNodePtr>> among)
{
    if (SynXMLNode::localPartOfName(qualifiedName) != "*") {
        elementsForName(qualifiedName, uri, element, found, among);
        return;
    }
    found.clear();
    // When any local name will do, the prefix decides: the one in "gd:*" or, without it, the
    // prefix that the element's document binds to the URI. With neither, nothing is found.
    std::optional<std::string> prefix = SynXMLNode::prefixForName(qualifiedName);
    if (!prefix && uri)
        prefix = element.resolvePrefixForNamespaceURI(*uri);
    if (prefix)
        childrenOfElement(element, *prefix, found);
}

// The extension of class `cls` from the children of its name: one object,
// or a list when there are several, made straight into the slot.
void SynObject::parseExtensionChildren(const SynXMLElement& element, std::string_view qualifiedName,
    const SynClass& cls, std::optional<std::span<const xmlNodePtr>> among)
{
    const ScratchNodes children;
    childrenNamed(element, qualifiedName, cls.extensionElementURI(), *children, among);
    // A single child is stored without building a list.
    if (children->size() == 1) {
        if (auto object = makeChild(&cls, element, children->front()))
            setObjectForExtensionClass(std::move(object), cls);
    } else if (!children->empty()) {
        std::vector<std::shared_ptr<SynExtensionObject>> objects;
        objects.reserve(children->size());
        for (xmlNodePtr child : *children) {
            if (auto object = makeChild(&cls, element, child))
                objects.push_back(std::move(object));
        }
        // Children that gave no object are left out. If only one object remains, it is stored
        // alone, since equality tells a lone object from a list of one.
        if (objects.size() == 1)
            setObjectForExtensionClass(std::move(objects.front()), cls);
        else if (!objects.empty())
            setObjectsForExtensionClass(std::move(objects), cls);
    }
    for (xmlNodePtr child : *children)
        m_unknownNodes.claim(child);
}

// Returns the objects instead of storing them as extensions, so the caller decides where they go;
// the nodes are claimed here all the same.
std::vector<std::shared_ptr<SynObject>> SynObject::objectOrArrayForChildrenOfElement(const SynXMLElement& element,
    std::string_view qualifiedName, const std::optional<std::string>& uri, const SynClass* cls)
{
    const ScratchNodes children;
    childrenNamed(element, qualifiedName, uri, *children);
    std::vector<std::shared_ptr<SynObject>> objects;
    objects.reserve(children->size());
    for (xmlNodePtr child : *children) {
        if (auto object = makeChild(cls, element, child))
            objects.push_back(std::move(object));
    }
    for (xmlNodePtr child : *children)
        m_unknownNodes.claim(child);
    return objects;
}

std::shared_ptr<SynObject> SynObject::objectForChildOfElement(const SynXMLElement& element,
    std::string_view qualifiedName, const std::optional<std::string>& uri, const SynClass* cls)
{
    // The result is null when there is no such child, when there are several, or when the one
    // found is not an element.
    auto child = std::dynamic_pointer_cast<SynXMLElement>(childWithQualifiedName(qualifiedName, uri, element));
    return child ? makeChild(cls, child) : nullptr;
}

std::shared_ptr<SynXMLNode> SynObject::childWithQualifiedName(
    std::string_view qualifiedName, const std::optional<std::string>& uri, const SynXMLElement& element)
{
    const ScratchNodes found;
    // With "*" for both name and URI, nodes of any type are taken, text as well as elements.
    if (qualifiedName == "*" && uri == "*") {
        for (xmlNodePtr child = element.XMLNode() ? element.XMLNode()->children : nullptr; child; child = child->next)
            found->push_back(child);
    } else {
        elementsForName(qualifiedName, uri, element, *found);
    }
    if (found->empty())
        return nullptr;
    if (found->size() > 1) {
        // Outside data decides how many there are, so this is no programming
        // error: the elements stay unknown and are written back.
        os::log("childWithQualifiedName: could not handle multiple '%.*s' elements in list, use elementsForName: "
                "found %zu elements, URI: %s",
            static_cast<int>(qualifiedName.size()), qualifiedName.data(), found->size(),
            uri.value_or("(null)").c_str());
        return nullptr;
    }
    m_unknownNodes.claim(found->front());
    return SynXMLNode::nodeForReference({found->front(), element.reference().tree});
}

void SynObject::elementsForName(std::string_view qualifiedName, const std::optional<std::string>& uri,
    const SynXMLElement& element, std::vector<xmlNodePtr>& found, std::optional<std::span<const xmlNodePtr>> among)
{
    found.clear();
    // The URI is tried first, so an element is found whatever prefix its document uses.
    if (uri && !uri->empty())
        element.elementNodesForLocalNameURI(SynXMLNode::localPartOfName(qualifiedName), *uri, found, among);
    // The full name is only a fallback for when the URI finds nothing, and it is not used when the
    // document has given the prefix to another namespace.
    if (found.empty() && !prefixNamesAnotherNamespace(element, qualifiedName, uri))
        element.elementNodesForName(qualifiedName, found, among);
}

void SynObject::childrenOfElement(const SynXMLElement& element, std::string_view prefix, std::vector<xmlNodePtr>& found)
{
    found.clear();
    for (xmlNodePtr child = element.XMLNode() ? element.XMLNode()->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        // An element in a default namespace has no prefix in libxml2, so it reads as empty here,
        // just like an element without a namespace.
        const std::string_view childPrefix = child->ns ? textOf(child->ns->prefix) : std::string_view();
        if (childPrefix == prefix)
            found.push_back(child);
    }
}

// Returns the element's direct text, claiming its text and CDATA nodes. With a single node the
// view points into the tree and nothing is copied. `joined` belongs to the caller and must live as
// long as the result.
std::string_view SynObject::textFromElement(const SynXMLElement& element, std::string& joined)
{
    const xmlNodePtr node = element.XMLNode();
    if (!node || node->type != XML_ELEMENT_NODE)
        return {};
    std::string_view first;
    size_t texts = 0;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE)
            continue;
        const std::string_view text = textOf(child->content);
        if (++texts == 1) {
            first = text;
        } else {
            // Joining begins at the second node: x, a CDATA section y and, after a child element,
            // z give "xyz". Text inside the child element is not part of it.
            if (texts == 2)
                joined = first;
            joined += text;
        }
        m_unknownNodes.claim(child);
    }
    return texts > 1 ? std::string_view(joined) : first;
}

std::string SynObject::stringValueFromElement(const SynXMLElement& element)
{
    std::string joined;
    return std::string(textFromElement(element, joined));
}

std::optional<int32_t> SynObject::intNumberValueFromElement(const SynXMLElement& element)
{
    std::string text = stringValueFromElement(element);
    // Empty text gives nullopt, but text without a usable number gives 0.
    return text.empty() ? std::nullopt : std::optional(feed_text::leadingInteger32(text).value_or(0));
}

std::optional<double> SynObject::doubleNumberValueFromElement(const SynXMLElement& element)
{
    return SynUtilities::doubleNumberOrInfForString(stringValueFromElement(element));
}

std::optional<SynDateTime> SynObject::dateTimeFromElement(const SynXMLElement& element)
{
    std::string text = stringValueFromElement(element);
    if (text.empty())
        return std::nullopt;
    return SynDateTime::dateTimeWithRFC3339String(text);
}

std::shared_ptr<SynXMLNode> SynObject::attributeForName(std::string_view name, const SynXMLElement& element)
{
    auto attribute = element.attributeForName(name);
    if (attribute)
        handleParsedAttribute(*attribute);
    return attribute;
}

std::shared_ptr<SynXMLNode> SynObject::attributeForLocalNameURI(
    std::string_view localName, std::string_view uri, const SynXMLElement& element)
{
    auto attribute = element.attributeForLocalNameURI(localName, uri);
    if (attribute)
        handleParsedAttribute(*attribute);
    return attribute;
}

std::optional<std::string> SynObject::stringForAttributeName(std::string_view name, const SynXMLElement& element)
{
    const xmlNodePtr attribute = element.attributeNodeForName(name);
    m_unknownNodes.claim(attribute);
    return SynXMLNode::stringValueOfXMLNode(attribute);
}

std::optional<std::string> SynObject::stringForExtensionAttribute(const SynClass& cls, const SynXMLElement& element)
{
    // Saves both lookups below for an element that cannot have the attribute.
    if (!hasAttributeEndingWith(element, cls.spec().localName))
        return std::nullopt;
    const std::string& name = qualifiedNameForExtensionClass(cls);
    const std::optional<std::string>& uri = cls.extensionElementURI();
    if (uri) {
        // The order is the same as for elements: first by URI, whatever the prefix, then by the
        // class's qualified name.
        if (auto value = stringForAttributeLocalNameURI(cls.extensionElementLocalName(), *uri, element))
            return value;
    }
    // Without this test, an attribute from a foreign namespace could pass for this one merely by
    // using the same prefix.
    if (prefixNamesAnotherNamespace(element, name, uri))
        return std::nullopt;
    return stringForAttributeName(name, element);
}

std::optional<std::string> SynObject::stringForAttributeLocalNameURI(
    std::string_view localName, std::string_view uri, const SynXMLElement& element)
{
    const xmlNodePtr attribute = element.attributeNodeForLocalNameURI(localName, uri);
    m_unknownNodes.claim(attribute);
    return SynXMLNode::stringValueOfXMLNode(attribute);
}

std::optional<int32_t> SynObject::intNumberForAttributeName(std::string_view name, const SynXMLElement& element)
{
    auto value = stringForAttributeName(name, element);
    if (!value)
        return std::nullopt;
    // An empty attribute reads as 0 here, whereas intNumberForAttribute gives nullopt for it.
    if (value->empty())
        return 0;
    return feed_text::leadingInteger32(*value);
}

std::optional<double> SynObject::doubleNumberForAttributeName(std::string_view name, const SynXMLElement& element)
{
    auto value = stringForAttributeName(name, element);
    return value ? SynUtilities::doubleNumberOrInfForString(*value) : std::nullopt;
}

bool SynObject::boolForAttributeName(std::string_view name, const SynXMLElement& element)
{
    auto value = stringForAttributeName(name, element);
    return value && feed_text::equalsIgnoringCase(*value, "true");
}

std::optional<SynDateTime> SynObject::dateTimeForAttributeName(std::string_view name, const SynXMLElement& element)
{
    auto value = stringForAttributeName(name, element);
    if (!value || value->empty())
        return std::nullopt;
    return SynDateTime::dateTimeWithRFC3339String(*value);
}

void SynObject::handleParsedElement(const SynXMLNode& node)
{
    m_unknownNodes.claim(node.XMLNode());
}

void SynObject::handleParsedAttribute(const SynXMLNode& node)
{
    m_unknownNodes.claim(node.XMLNode());
}

const std::string& SynObject::qualifiedNameForExtensionClass(const SynClass& cls)
{
    return cls.qualifiedName();
}

// --- Generation ---

bool SynObject::generateContentInputStream(std::shared_ptr<os::InputStream>*, uint64_t*, SynStringDictionary*) const
{
    // Says that there is no stream to send; the output parameters are left untouched.
    return false;
}

std::shared_ptr<SynXMLElement> SynObject::XMLElement() const
{
    return XMLElementWithExtensionsAndDefaultName(std::nullopt);
}

std::shared_ptr<SynXMLElement> SynObject::XMLElementWithExtensionsAndDefaultName(
    std::optional<std::string_view> defaultName) const
{
    std::string name;
    // The object's own name wins, whether parsed or set; then comes the caller's default, then the
    // qualified name of an extension class. The bare class name is the last resort, so there is
    // some name in each case.
    if (m_elementName && !m_elementName->empty())
        name = *m_elementName;
    else if (defaultName)
        name = *defaultName;
    else if (synClass().isExtension())
        name = qualifiedNameForExtensionClass(synClass());
    else
        name = synClass().name();
    auto element = SynXMLNode::elementWithName(name);
    if (!element)
        return nullptr;
    // Namespaces are added first, so that the prefixes used by the later steps are already
    // declared on the element. The order of the other steps is the order in the output.
    addNamespacesToElement(*element);
    addAttributesToElement(*element);
    addContentValueToElement(*element);
    addChildXMLElementsToElement(*element);
    addExtensionsToElement(*element);
    addUnknownChildNodesToElement(*element);
    return element;
}

std::shared_ptr<SynXMLDocument> SynObject::XMLDocument() const
{
    auto element = XMLElement();
    if (!element)
        return nullptr;
    // Done on the finished element, before the document takes it over, so that the whole tree is
    // covered. XMLElement alone does not do this step.
    element->declareProvisionalNamespaces(SynNamespaces::customaryPrefix);
    auto document = SynXMLDocument::initAdoptingRootElement(*element);
    if (document) {
        document->setVersion("1.0");
        document->setCharacterEncoding("UTF-8");
    }
    return document;
}

void SynObject::addNamespacesToElement(SynXMLElement& element) const
{
    const auto& own = namespaces();
    if (!own)
        return;
    for (const auto& [prefix, uri] : *own) {
        if (auto declaration = SynXMLNode::namespaceWithName(prefix, uri))
            element.addNamespace(*declaration);
    }
}

// Declared attributes in declaration order, then the others as inserted.
void SynObject::addAttributesToElement(SynXMLElement& element) const
{
    const auto& declared = attributeDeclarations();
    for (const std::string& name : declared) {
        // The markers for content and child XML are in this list too; no attribute is stored under
        // them, so the lookup passes them over.
        if (const auto value = m_attributes.get(name))
            addToElementAttributeValueIfNonNil(element, std::string(*value), name);
    }
    for (const auto& [name, value] : m_attributes) {
        // The declared ones are already written; without the test they would be added a second
        // time.
        if (!containsName(declared, name))
            addToElementAttributeValueIfNonNil(element, std::string(value), name);
    }
}

void SynObject::addContentValueToElement(SynXMLElement& element) const
{
    // Empty text adds no node, so an empty and a missing content value give the same XML.
    if (const auto text = m_contentValue.view(); hasDeclaredContentValue() && text && !text->empty())
        element.addStringValue(*text);
}

void SynObject::addChildXMLElementsToElement(SynXMLElement& element) const
{
    if (!hasDeclaredChildXMLElements())
        return;
    for (const auto& child : childXMLElements())
        element.addChild(*child);
}

// The classes this object's class declares for itself, in declaration
// order, then any others in the order they were stored.
std::vector<const SynExtensionSlot*> SynObject::slotsInOutputOrder() const
{
    // Points into m_extensions, so the result is usable only until the slots change.
    std::vector<const SynExtensionSlot*> ordered;
    ordered.reserve(m_extensions.size());
    for (const SynClass* level : synClass().lineage()) {
        for (const SynChildDeclaration& child : level->spec().children) {
            // A child listed for another parent class describes that class's content, not this
            // object's.
            if (child.parentClass && &child.parentClass() != &synClass())
                continue;
            const SynExtensionSlot* slot = slotFor(child.childClass());
            // A class and its base may list the same child class; without the search its objects
            // would be written twice.
            if (slot && std::find(ordered.begin(), ordered.end(), slot) == ordered.end())
                ordered.push_back(slot);
        }
    }
    for (const SynExtensionSlot& slot : m_extensions) {
        if (std::find(ordered.begin(), ordered.end(), &slot) == ordered.end())
            ordered.push_back(&slot);
    }
    return ordered;
}

void SynObject::addExtensionsToElement(SynXMLElement& element) const
{
    for (const SynExtensionSlot* slot : slotsInOutputOrder()) {
        if (slot->isList())
            addToElementXMLElementsForArray(element, slot->objects());
        else if (slot->object())
            addToElementXMLElementForObject(element, *slot->object());
    }
}

void SynObject::addUnknownChildNodesToElement(SynXMLElement& element) const
{
    // With unknowns ignored none were gathered in the parse, so there is nothing to put back.
    if (m_shouldIgnoreUnknowns)
        return;
    for (const auto& child : unknownChildren())
        element.addChild(*child);
    for (const auto& attribute : unknownAttributes())
        element.addAttribute(*attribute);
}

void SynObject::addToElementXMLElementsForArray(
    SynXMLElement& element, const std::vector<std::shared_ptr<SynExtensionObject>>& objects)
{
    for (const auto& object : objects) {
        // Setting a list or copying an object can leave nulls in it; they write nothing.
        if (object)
            addToElementXMLElementForObject(element, *object);
    }
}

void SynObject::addToElementXMLElementForObject(SynXMLElement& element, const SynExtensionObject& object)
{
    // An attribute extension is written onto the parent element itself. Any other object builds
    // its own element, which in turn writes its children, so this call runs through the whole
    // tree.
    if (auto* attribute = dynamic_cast<const SynAttribute*>(&object)) {
        const SynClass& cls = attribute->synClass();
        addToElementAttributeValueIfNonNil(
            element, attribute->stringValue(), qualifiedNameForExtensionClass(cls), cls.extensionElementURI());
        return;
    }
    if (auto* child = dynamic_cast<const SynObject*>(&object)) {
        if (auto childElement = child->XMLElement())
            element.adoptChild(*childElement);
    }
}

std::shared_ptr<SynXMLElement> SynObject::addToElementChildWithStringValueIfNonEmpty(
    SynXMLElement& element, const std::optional<std::string>& text, std::string_view name)
{
    // Missing and empty text both write no child, unlike attributes, for which an empty value is
    // still written.
    if (!text || text->empty())
        return nullptr;
    auto child = SynXMLNode::elementWithNameStringValue(name, *text);
    if (child)
        element.addChild(*child);
    return child;
}

void SynObject::addToElementAttributeValueWithInteger(SynXMLElement& element, int64_t value, std::string_view name)
{
    addToElementAttributeValueIfNonNil(element, feed_text::numberText(value), name);
}

void SynObject::addToElementAttributeValueIfNonNil(
    SynXMLElement& element, const std::optional<std::string>& value, std::string_view name)
{
    if (!value)
        return;
    // XML 1.0 does not allow most control characters, so they are filtered on the way out; the
    // object keeps its value as it was set.
    std::string filtered = SynUtilities::stringWithControlsFilteredForString(*value);
    if (auto attribute = SynXMLNode::attributeWithNameStringValue(name, filtered))
        element.addAttribute(*attribute);
}

void SynObject::addToElementAttributeValueIfNonNil(SynXMLElement& element, const std::optional<std::string>& value,
    std::string_view qualifiedName, const std::optional<std::string>& uri)
{
    // Without a URI the name is used as it stands. With one, the attribute is made in that
    // namespace.
    if (!uri) {
        addToElementAttributeValueIfNonNil(element, value, qualifiedName);
        return;
    }
    if (!value)
        return;
    std::string filtered = SynUtilities::stringWithControlsFilteredForString(*value);
    if (auto attribute = SynXMLNode::attributeWithNameURIStringValue(qualifiedName, *uri, filtered))
        element.addAttribute(*attribute);
}

// --- Registry ---

const SynClass& SynObject::classOrSurrogateForClass(const SynClass& cls) const
{
    // The nearest table with an entry for `cls` wins, and a table without one does not end the
    // walk. The class found is not looked up again, so surrogates do not chain: with A replaced by
    // B and B by C, asking for A gives B.
    for (const SynObject* object = this; object; object = object->parent()) {
        const SynSurrogates* surrogates = object->m_rare ? object->m_rare->surrogates.get() : nullptr;
        if (!surrogates)
            continue;
        if (auto found = surrogates->find(&cls); found != surrogates->end())
            return *found->second;
    }
    return cls;
}
