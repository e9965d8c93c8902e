/*
 * Gives typed access to a single value kept as text, in an attribute or as the element's content.
 * attributeName() decides which, and the parse declaration, the getter and the setter all ask it,
 * so its answer must stay the same for an object. The number, truth and date accessors convert on
 * top of stringValue() and setStringValue(), so each read converts the text anew. The makeWith
 * factories all end in makeWithString, while name-value objects add a second attribute chosen by
 * nameAttributeName().
 */
#include "clients/feed/SynValueConstruct.h"

#include "clients/feed/SynUtilities.h"
#include "clients/feed/feed_text.h"

#include <limits>

namespace {

// The value attribute the class names, or the element text.
void declareValue(SynObject& object)
{
    // The cast is unchecked: this function may be registered only for SynValueConstruct or classes
    // derived from it.
    auto& construct = static_cast<SynValueConstruct&>(object);
    if (auto name = construct.attributeName())
        object.addLocalAttributeDeclarations({*name});
    else
        object.addContentValueDeclaration();
}

// Declares the name alone; the place of the value is left to declareValue, registered on the base
// class.
void declareName(SynObject& object)
{
    if (auto name = static_cast<SynNameValueConstruct&>(object).nameAttributeName())
        object.addLocalAttributeDeclarations({*name});
}

}

SYN_DEFINE_CLASS(SynValueConstruct, SynObject, {.parseDeclarations = declareValue})
SYN_DEFINE_CLASS(SynValueElementConstruct, SynValueConstruct, {})
SYN_DEFINE_CLASS(SynImplicitValueConstruct, SynValueElementConstruct, {})
SYN_DEFINE_CLASS(SynNameValueConstruct, SynValueConstruct, {.parseDeclarations = declareName})
SYN_DEFINE_CLASS(SynBoolValueConstruct, SynValueConstruct, {})

std::optional<std::string> SynValueConstruct::stringValue() const
{
    // When the class names an attribute, the element text is not consulted, even if the attribute
    // is absent.
    if (auto name = attributeName())
        return stringValueForAttribute(*name);
    return contentStringValue();
}

void SynValueConstruct::setStringValue(const std::optional<std::string>& value)
{
    if (auto name = attributeName())
        setStringValueForAttribute(value, *name);
    else
        setContentStringValue(value);
}

// Missing text is read as empty, and text without a leading number gives 0, so a caller who must
// tell these from a real 0 has to look at stringValue().
int32_t SynValueConstruct::intValue() const
{
    return feed_text::leadingInteger32(stringValue().value_or("")).value_or(0);
}

int64_t SynValueConstruct::longLongValue() const
{
    return feed_text::leadingInteger(stringValue().value_or("")).value_or(0);
}

void SynValueConstruct::setLongLongValue(int64_t value)
{
    setStringValue(feed_text::numberText(value));
}

// Accepts the infinity words as well as numbers; absent and empty text both end as 0.0.
double SynValueConstruct::doubleValue() const
{
    return SynUtilities::doubleNumberOrInfForString(stringValue().value_or("")).value_or(0.0);
}

void SynValueConstruct::setDoubleValue(double value)
{
    setStringValue(feed_text::numberText(value));
}

// Only the word "true", in any letter case, counts: "1", "yes" and an absent value are all false.
bool SynValueConstruct::boolValue() const
{
    auto value = stringValue();
    return value && feed_text::equalsIgnoringCase(*value, "true");
}

void SynValueConstruct::setBoolValue(bool value)
{
    setStringValue(value ? "true" : "false");
}

std::optional<SynDateTime> SynValueConstruct::dateTimeValue() const
{
    auto value = stringValue();
    if (!value || value->empty())
        return std::nullopt;
    return SynDateTime::dateTimeWithRFC3339String(*value);
}

void SynValueConstruct::setDateTimeValue(const std::optional<SynDateTime>& value)
{
    // The std::optional around the text gives both branches a common type; a plain string and
    // std::nullopt have none. An absent date is passed on as an absent string.
    setStringValue(value ? std::optional(value->RFC3339String()) : std::nullopt);
}

// An absent value gives no object, but an empty string gives one that holds empty text. `cls` must
// be SynValueConstruct or derived from it, as the cast is unchecked. The value is set after
// creation, so it goes to the place which that class names.
std::shared_ptr<SynValueConstruct> SynValueConstruct::makeWithString(
    const SynClass& cls, const std::optional<std::string>& value)
{
    if (!value)
        return nullptr;
    auto object = std::static_pointer_cast<SynValueConstruct>(objectOfClass(cls));
    object->setStringValue(value);
    return object;
}

// The test is for presence, not for the number, so 0 still gets an object.
std::shared_ptr<SynValueConstruct> SynValueConstruct::makeWithNumber(const SynClass& cls, std::optional<int64_t> value)
{
    return value ? makeWithString(cls, feed_text::numberText(*value)) : nullptr;
}

std::shared_ptr<SynValueConstruct> SynValueConstruct::makeWithDouble(const SynClass& cls, double value)
{
    return makeWithString(cls, feed_text::numberText(value));
}

std::shared_ptr<SynValueConstruct> SynValueConstruct::makeWithBool(const SynClass& cls, bool value)
{
    return makeWithString(cls, value ? "true" : "false");
}

std::shared_ptr<SynValueConstruct> SynValueConstruct::makeWithDateTime(
    const SynClass& cls, const std::optional<SynDateTime>& value)
{
    return value ? makeWithString(cls, value->RFC3339String()) : nullptr;
}

// Sets no value, unlike the makeWith factories. `cls` must be SynImplicitValueConstruct or a class
// derived from it.
std::shared_ptr<SynImplicitValueConstruct> SynImplicitValueConstruct::implicitValueOf(const SynClass& cls)
{
    return std::static_pointer_cast<SynImplicitValueConstruct>(objectOfClass(cls));
}

std::optional<std::string> SynNameValueConstruct::name() const
{
    auto attribute = nameAttributeName();
    return attribute ? stringValueForAttribute(*attribute) : std::nullopt;
}

// Does nothing for a class without a name attribute, and name() then gives nullopt whatever was
// passed here.
void SynNameValueConstruct::setName(const std::optional<std::string>& name)
{
    if (auto attribute = nameAttributeName())
        setStringValueForAttribute(name, *attribute);
}

// Null comes back only when both are absent. A name alone still makes an object, with its value
// set to absent, and a value alone makes one with an absent name.
std::shared_ptr<SynNameValueConstruct> SynNameValueConstruct::valueWithNameOf(
    const SynClass& cls, const std::optional<std::string>& name, const std::optional<std::string>& value)
{
    if (!name && !value)
        return nullptr;
    auto object = std::static_pointer_cast<SynNameValueConstruct>(objectOfClass(cls));
    object->setStringValue(value);
    object->setName(name);
    return object;
}
