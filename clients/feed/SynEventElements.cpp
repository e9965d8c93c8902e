/*
 * Describes the event elements by namespace, local name, attributes and permitted children, and
 * builds when, where and who objects from plain values. The attribute names must agree with those
 * used by the accessors in the header, as both sides refer to an attribute by its text.
 */
#include "clients/feed/SynEventElements.h"

#include "clients/feed/SynNamespaces.h"

using SynNamespaces::Common;

// These two add just an element name to SynValueConstruct, which brings the handling of the value.
SYN_DEFINE_CLASS(SynAttendeeStatus, SynValueConstruct, {.ns = Common, .localName = "attendeeStatus"})
SYN_DEFINE_CLASS(SynAttendeeType, SynValueConstruct, {.ns = Common, .localName = "attendeeType"})
SYN_DEFINE_CLASS(
    SynWhen, SynObject, {.ns = Common, .localName = "when", .attributes = {"valueString", "startTime", "endTime"}})
SYN_DEFINE_CLASS(SynWhere, SynObject,
    {.ns = Common,
        .localName = "where",
        .attributes = {"rel", "valueString", "label"},
        .children = {synChild<SynEntryLink>()}})
SYN_DEFINE_CLASS(SynWho, SynObject,
    {.ns = Common,
        .localName = "who",
        .attributes = {"rel", "valueString", "email"},
        .children = {synChild<SynAttendeeType>(), synChild<SynAttendeeStatus>(), synChild<SynEntryLink>()}})

std::shared_ptr<SynWhen> SynWhen::whenWithStartTime(
    const std::optional<SynDateTime>& start, const std::optional<SynDateTime>& end)
{
    // Either time may be none, so an event with an open end passes none for the second.
    auto when = object();
    when->setStartTime(start);
    when->setEndTime(end);
    return when;
}

std::shared_ptr<SynWhere> SynWhere::whereWithString(const std::optional<std::string>& text)
{
    // Only the text is set; rel, label and the entry link are left for the caller.
    auto where = object();
    where->setStringValue(text);
    return where;
}

std::shared_ptr<SynWho> SynWho::whoWithRel(const std::optional<std::string>& rel,
    const std::optional<std::string>& name, const std::optional<std::string>& email)
{
    // Absent arguments are passed on as none, and the attendee type and status are not touched.
    auto who = object();
    who->setRel(rel);
    who->setStringValue(name);
    who->setEmail(email);
    return who;
}
