/*
 * Checks that checkXMLInput accepts input up to each limit and refuses the first step past it. One
 * table runs markup through the attribute count with a limit of four, so that quoted text,
 * comments, CDATA, processing instructions, document types and cut-off input are told apart from
 * real attributes. A second test covers the byte limit and the default attribute limit. The two
 * helpers build elements with a chosen number of attributes.
 */
#include "os/core/xml_input_bounds.h"

#include <gtest/gtest.h>

#include <string>

namespace os {
namespace {

// Numbers the names so that none repeats: a count of 2 gives a0="v" a1="v", each with a leading
// space so that the text can follow an element name directly.
std::string attributes(size_t count, std::string_view value = "v")
{
    std::string text;
    for (size_t index = 0; index < count; ++index)
        text += " a" + std::to_string(index) + "=\"" + std::string(value) + "\"";
    return text;
}

std::string element(size_t count)
{
    return "<e" + attributes(count) + "/>";
}

TEST(XMLInputBounds, AttributesAreCountedPerStartTagOnlyInMarkup)
{
    const XMLInputLimits limits{.maximumBytes = 1 << 20, .maximumAttributesPerElement = 4};
    struct Case {
        std::string name;
        std::string xml;
        bool accepted;
    };
    // In the cut-off rows the count decides, not the missing end: "cut in a tag" has already
    // reached its fifth equals sign and is refused, while "cut in a value" has only two and is
    // left to the parser.
    const Case cases[] = {
        {"at the limit", "<r>" + element(4) + element(4) + "</r>", true},
        {"one past it", "<r>" + element(4) + element(5) + "</r>", false},
        {"on the root", "<r" + attributes(5) + "/>", false},
        {"namespace declarations count", "<r xmlns='u' xmlns:a='v' a:b='1' c='2' d='3'/>", false},
        {"'=' and '>' in values", "<r a='x=y>z' b=\"p=q\" c='=' d='=='/>", true},
        {"quotes of the other kind in values", "<r a=\"it's\" b='say \"x=1\"' c='1' d='2'/>", true},
        {"text, comments, CDATA and PIs are no tags",
            "<r>a=b=c=d=e <!-- <x a='1' b='2' c='3' d='4' e='5'> --><![CDATA[<y a=1 b=2 c=3 d=4 e=5>]]>"
            "<?pi a='1' b='2' c='3' d='4' e='5'?></r>",
            true},
        {"end tags", "<r></r   ><s/>", true},
        {"document type with few defaults", "<!DOCTYPE r [<!ATTLIST r a CDATA 'x' b CDATA 'y'>]><r/>", true},
        {"document type with many defaults",
            "<!DOCTYPE r [<!ATTLIST r a CDATA 'x' b CDATA 'y' c CDATA 'z' d CDATA 'w' e CDATA 'v'>]><r/>", false},
        {"tags after the document type", "<!DOCTYPE r [<!-- ] > --><!ELEMENT r ANY>]><r" + attributes(5) + "/>", false},
        {"cut in a tag", "<r a='1' b='2' c='3' d='4' e=", false},
        {"cut in a value", "<r a='1' b='", true},
        {"cut in a comment", "<r/><!-- <e a='1' b='2' c='3' d='4' e='5'>", true},
        {"empty", "", true},
    };
    for (const Case& test : cases) {
        Error error;
        EXPECT_EQ(checkXMLInput(test.xml, &error, limits), test.accepted) << test.name;
        if (!test.accepted) {
            EXPECT_EQ(error.domain, XMLInputErrorDomain) << test.name;
            EXPECT_EQ(error.code, static_cast<int64_t>(XMLInputErrorCode::TooManyAttributes)) << test.name;
            EXPECT_EQ(error.localizedDescription(), "An element of the XML document has more than 4 attributes.");
        }
    }
}

TEST(XMLInputBounds, SizePastTheLimitIsRefusedAndTheDefaultsPassRealDocuments)
{
    Error error;
    // 3 + 100 + 4 = 107 bytes: past a limit of 100, yet accepted when the limit equals the size.
    const std::string xml = "<r>" + std::string(100, 'x') + "</r>";
    EXPECT_FALSE(checkXMLInput(xml, &error, {.maximumBytes = 100}));
    EXPECT_EQ(error.domain, XMLInputErrorDomain);
    EXPECT_EQ(error.code, static_cast<int64_t>(XMLInputErrorCode::TooLarge));
    EXPECT_EQ(error.localizedDescription(), "The XML document is larger than 100 bytes.");
    EXPECT_TRUE(checkXMLInput(xml, nullptr, {.maximumBytes = xml.size()}));

    EXPECT_TRUE(checkXMLInput("<r" + attributes(256) + "/>"));
    EXPECT_FALSE(checkXMLInput("<r" + attributes(257) + "/>"));
}

}
}
