// The round trip every feed class passes: made in code with each declared
// attribute and its content set, written, parsed back, found equal, and
// written again to the same text.
#pragma once

#include "clients/feed/SynObject.h"

#include <gtest/gtest.h>

// The text an object writes (empty when it writes none).
inline std::string written(const SynObject& object)
{
    return object.XMLElement()->XMLString().value_or("");
}

inline void expectRoundTrip(const SynClass& cls, const SynStringDictionary& namespaces)
{
    SCOPED_TRACE(cls.name());
    if (cls.spec().abstractClass)
        return;
    auto object = SynObject::objectOfClass(cls);
    ASSERT_TRUE(object);
    object->setNamespaces(namespaces);
    int index = 0;
    for (const std::string& name : object->attributeDeclarations()) {
        if (!name.empty() && name.front() != ' ')
            object->setStringValueForAttribute("v" + std::to_string(++index), name);
    }
    if (object->hasDeclaredContentValue())
        object->setContentStringValue("text of " + cls.name());
    std::optional<std::string> first = object->XMLElement()->XMLString();
    ASSERT_TRUE(first);
    auto element = SynXMLElement::initWithXMLString(*first);
    ASSERT_TRUE(element) << *first;
    auto parsed = SynObject::objectWithXMLElement(cls, element, std::nullopt, nullptr, false);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->isEqual(*object)) << *first;
    EXPECT_TRUE(object->isEqual(*parsed)) << *first;
    EXPECT_EQ(parsed->XMLElement()->XMLString(), first);
}
