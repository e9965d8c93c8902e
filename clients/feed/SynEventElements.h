/*
 * Gives the event elements typed accessors over attributes and children that are stored by name in
 * the base object, so the classes written out here declare no data members. Their factories cover
 * the usual fields and the setters cover the rest.
 */
#pragma once

// Event elements of the common namespace: when, where and who.
#include "clients/feed/SynFeedLink.h"
#include "clients/feed/SynValueConstruct.h"

// Both classes have to come before SynWho, whose child accessors name them.
SYN_VALUE_ATTRIBUTE_CLASS(SynAttendeeStatus)
SYN_VALUE_ATTRIBUTE_CLASS(SynAttendeeType)

class SynWhen : public SynObject {
    SYN_CLASS(SynWhen)
public:
    // The accessor is called value here, while SynWhere and SynWho call the same attribute
    // stringValue.
    SYN_STRING_ATTRIBUTE(value, setValue, "valueString")
    SYN_DATE_ATTRIBUTE(startTime, setStartTime, "startTime")
    SYN_DATE_ATTRIBUTE(endTime, setEndTime, "endTime")
    static std::shared_ptr<SynWhen> whenWithStartTime(
        const std::optional<SynDateTime>& start, const std::optional<SynDateTime>& end);
};

class SynWhere : public SynObject {
    SYN_CLASS(SynWhere)
public:
    // These three are attributes of the element itself; the entry link after them is a child
    // element.
    SYN_STRING_ATTRIBUTE(rel, setRel, "rel")
    SYN_STRING_ATTRIBUTE(stringValue, setStringValue, "valueString")
    SYN_STRING_ATTRIBUTE(label, setLabel, "label")
    SYN_CHILD(SynEntryLink, entryLink, setEntryLink)
    static std::shared_ptr<SynWhere> whereWithString(const std::optional<std::string>& text);
};

class SynWho : public SynObject {
    SYN_CLASS(SynWho)
public:
    SYN_STRING_ATTRIBUTE(rel, setRel, "rel")
    SYN_STRING_ATTRIBUTE(stringValue, setStringValue, "valueString")
    SYN_STRING_ATTRIBUTE(email, setEmail, "email")
    SYN_CHILD(SynAttendeeType, attendeeType, setAttendeeType)
    SYN_CHILD(SynAttendeeStatus, attendeeStatus, setAttendeeStatus)
    SYN_CHILD(SynEntryLink, entryLink, setEntryLink)
    // The name goes to "valueString".
    static std::shared_ptr<SynWho> whoWithRel(const std::optional<std::string>& rel,
        const std::optional<std::string>& name, const std::optional<std::string>& email);
};
