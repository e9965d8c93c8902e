/*
 * Creates text elements of a given class and compares them with the plain text types treated as
 * one.
 */
#include "clients/feed/SynTextConstruct.h"

// The type is left out of the base comparison because isEqual judges it separately.
SYN_DEFINE_CLASS(
    SynTextConstruct, SynObject, {.attributes = {"type", "xml:lang"}, .content = true, .ignoredForEquality = {"type"}})

std::shared_ptr<SynTextConstruct> SynTextConstruct::textConstructOf(
    const SynClass& cls, const std::optional<std::string>& text)
{
    // The cast is unchecked: cls must be SynTextConstruct or derive from it.
    auto object = std::static_pointer_cast<SynTextConstruct>(objectOfClass(cls));
    object->setStringValue(text);
    return object;
}

bool SynTextConstruct::isTypeEqualToText(const std::optional<std::string>& type)
{
    return !type || *type == "text" || *type == "text/plain";
}

bool SynTextConstruct::isEqual(const SynExtensionObject& other) const
{
    if (!SynObject::isEqual(other))
        return false;
    auto theirs = static_cast<const SynTextConstruct&>(other).type();
    return type() == theirs || (isTypeEqualToText(type()) && isTypeEqualToText(theirs));
}
