// Any bytes given to the feed's XML wrapper: a document that parses is
// walked (names, text, children, attributes, declarations, lookups), asked
// a fixed XPath and written back to bytes that parse again. The text read
// stays within a bound of the input's size, entity references included.
#include "clients/feed/SynXMLDocument.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::check;

namespace {

struct Walk {
    size_t textLimit = 0;
    size_t nodes = 0;

    void visit(const SynXMLNode& node, int depth)
    {
        if (++nodes > 100000 || depth > 300)
            return;
        (void)node.name();
        (void)node.URI();
        std::optional<std::string> text = node.stringValue();
        check(!text || text->size() <= textLimit, "a node's text is out of bounds with the input");
        if (node.kind() == SynXMLNode::Kind::Element) {
            const auto& element = static_cast<const SynXMLElement&>(node);
            for (const auto& attribute : element.attributes()) {
                (void)attribute->stringValue();
                check(element.attributeForName(attribute->name()) != nullptr, "an attribute not found by its name");
            }
            for (const auto& declaration : element.namespaces())
                (void)element.resolvePrefixForNamespaceURI(declaration->stringValue().value_or(""));
            (void)element.elementsForName(node.name());
        }
        for (const auto& child : node.children())
            visit(*child, depth + 1);
    }
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes = fuzz::text(data, size);
    auto document = SynXMLDocument::initWithData(bytes);
    if (!document)
        return 0;
    if (auto root = document->rootElement()) {
        Walk walk;
        walk.textLimit = 10 * size + 100000;
        walk.visit(*root, 0);
        (void)root->nodesForXPath("//*[@*]/@*");
    }
    std::string written = document->XMLData();
    check(SynXMLDocument::initWithData(written) != nullptr, "a written document does not parse");
    return 0;
}
