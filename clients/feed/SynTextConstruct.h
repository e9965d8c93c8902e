#pragma once

#include "clients/feed/syn_accessors.h"

// A text element with its "type" and "xml:lang" (Atom titles, summaries,
// rights; Media RSS titles and descriptions). Types that mean plain text
// (none, "text", "text/plain") are the same for equality.
class SynTextConstruct : public SynObject {
    SYN_CLASS(SynTextConstruct)
public:
    SYN_CONTENT_VALUE(stringValue, setStringValue)
    SYN_STRING_ATTRIBUTE(lang, setLang, "xml:lang")
    SYN_STRING_ATTRIBUTE(type, setType, "type")

    static std::shared_ptr<SynTextConstruct> textConstructOf(
        const SynClass& cls, const std::optional<std::string>& text);
    // A missing type, "text" and "text/plain".
    static bool isTypeEqualToText(const std::optional<std::string>& type);

    bool isEqual(const SynExtensionObject& other) const override;
};

#define SYN_TEXT_FACTORY(Self)                                                                                         \
    static std::shared_ptr<Self> textConstructWithString(const std::optional<std::string>& text)                       \
    {                                                                                                                  \
        return std::static_pointer_cast<Self>(textConstructOf(staticClass(), text));                                   \
    }

#define SYN_TEXT_CLASS(Name)                                                                                           \
    class Name : public SynTextConstruct {                                                                             \
        SYN_CLASS(Name)                                                                                                \
        SYN_TEXT_FACTORY(Name)                                                                                         \
    };
