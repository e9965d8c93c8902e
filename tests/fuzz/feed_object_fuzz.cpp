// Any XML parsed as feed objects, the video site's classes registered: the
// root as the class the registry gives it ("feed", "entry", "service"),
// else as a catch-all parent that declares every registered element class
// and a small family of its own (one child or many, an attribute
// extension, text content, raw child XML). No crash, no assertion; what
// parses writes a document that parses again to an object that writes the
// same text, and input the writer leaves alone comes back as an equal
// object.
#include "clients/feed/SynClassRegistry.h"
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynObject.h"
#include "clients/feed/SynUtilities.h"
#include "clients/feed/video/SynVideoSiteFeeds.h"
#include "tests/fuzz/fuzz_support.h"

#include <optional>
#include <set>
#include <string>
#include <utility>

using fuzz::check;

namespace {

constexpr SynNamespace FuzzNS{"f", "urn:fuzz"};

class FuzzAttribute : public SynAttribute {
    SYN_ATTRIBUTE_CLASS(FuzzAttribute)
};
class FuzzChild : public SynObject {
    SYN_CLASS(FuzzChild)
};
class FuzzContent : public SynObject {
    SYN_CLASS(FuzzContent)
};
class FuzzXML : public SynObject {
    SYN_CLASS(FuzzXML)
};
class FuzzParent : public SynObject {
    SYN_CLASS(FuzzParent)
};

// Every registered element class, as a child of the catch-all parent: one
// class an element name, as a real parent declares. Two classes registered
// for one name (a base and its named subclass, e.g. atom:author) would each
// claim the same child, and each write would double it.
void declareRegisteredClasses(SynObject& object)
{
    std::set<std::pair<std::optional<std::string>, std::string>> declared;
    for (const SynClass* cls : SynClassRegistry::shared().classes()) {
        if (!cls->isExtension() || !dynamic_cast<SynObject*>(cls->make().get()))
            continue;
        if (declared.emplace(cls->extensionElementURI(), cls->extensionElementLocalName()).second)
            object.addExtensionDeclarationForParentClass(object.synClass(), *cls);
    }
}

SYN_DEFINE_CLASS(FuzzAttribute, SynAttribute, {.ns = FuzzNS, .localName = "attr"})
SYN_DEFINE_CLASS(FuzzChild, SynObject,
    {.ns = FuzzNS, .localName = "child", .attributes = {"a", "b"}, .children = {synChild<FuzzChild>()}})
SYN_DEFINE_CLASS(FuzzContent, SynObject, {.ns = FuzzNS, .localName = "text", .attributes = {"x"}, .content = true})
SYN_DEFINE_CLASS(FuzzXML, SynObject, {.ns = FuzzNS, .localName = "xml", .childXML = true})
SYN_DEFINE_CLASS(FuzzParent, SynObject,
    {.ns = FuzzNS,
        .localName = "parent",
        .attributes = {"id"},
        .children = {synChild<FuzzChild>(), synChild<FuzzContent>(), synChild<FuzzXML>(),
            synAttributeChild<FuzzAttribute>(), synChild<FuzzParent>()},
        .extensionDeclarations = declareRegisteredClasses})

std::shared_ptr<SynObject> parseRoot(const std::shared_ptr<SynXMLElement>& root)
{
    const SynClass* cls = SynObject::objectClassForXMLElement(SynObject::staticClass(), *root);
    if (!cls)
        cls = &FuzzParent::staticClass();
    return SynObject::objectWithXMLElement(*cls, root, std::nullopt, nullptr, false);
}

std::string writtenText(const SynObject& object)
{
    auto document = object.XMLDocument();
    check(document != nullptr, "a parsed object does not write");
    return document->XMLData();
}

std::shared_ptr<SynObject> parseText(const std::string& text)
{
    auto document = SynXMLDocument::initWithData(text);
    check(document && document->rootElement(), "written text does not parse");
    return parseRoot(document->rootElement());
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    registerVideoSiteClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto document = SynXMLDocument::initWithData(fuzz::text(data, size));
    auto root = document ? document->rootElement() : nullptr;
    if (!root)
        return 0;
    auto object = parseRoot(root);
    check(object != nullptr, "no object for a root element");
    std::string written = writtenText(*object);
    auto reparsed = parseText(written);
    check(reparsed != nullptr, "written text gives no object");
    // Writing drops control characters and resolves names, so the first
    // trip may change the text; from then on it must be stable.
    std::string rewritten = writtenText(*reparsed);
    check(rewritten == written, "written text writes back other text");
    auto again = parseText(rewritten);
    check(again && again->isEqual(*reparsed) && reparsed->isEqual(*again), "written text parses to another object");
    // Input the writer leaves alone (every prefix declared, no characters
    // the control filter drops, none written as references) comes back equal.
    std::string_view input = fuzz::text(data, size);
    // yt:statistics leaves counts of "0" out when written, by design.
    bool untouched = document->isNamespaceWellFormed() && input.find("&#") == std::string_view::npos &&
        input.find("statistics") == std::string_view::npos &&
        SynUtilities::stringWithControlsFilteredForString(input) == input;
    if (untouched)
        check(reparsed->isEqual(*object) && object->isEqual(*reparsed), "a parsed object writes another object");
    (void)object->description();
    (void)object->copy()->isEqual(*object);
    return 0;
}
