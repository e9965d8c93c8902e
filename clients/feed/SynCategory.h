#pragma once

#include "clients/feed/syn_accessors.h"

// atom:category: scheme, term, label and the label's language (which
// equality ignores).
class SynCategory : public SynObject {
    SYN_CLASS(SynCategory)
public:
    SYN_STRING_ATTRIBUTE(scheme, setScheme, "scheme")
    SYN_STRING_ATTRIBUTE(term, setTerm, "term")
    SYN_STRING_ATTRIBUTE(label, setLabel, "label")
    SYN_STRING_ATTRIBUTE(labelLang, setLabelLang, "xml:lang")

    static std::shared_ptr<SynCategory> categoryWithScheme(
        const std::optional<std::string>& scheme, const std::optional<std::string>& term);
    // A user label: the labels scheme, term "<scheme>#<label>", the label.
    static std::shared_ptr<SynCategory> categoryWithLabel(const std::string& label);

    using List = std::vector<std::shared_ptr<SynCategory>>;
    // The categories with that scheme (nullopt: those without one).
    static List categoriesWithScheme(const std::optional<std::string>& scheme, const List& categories);
    static List categoriesWithSchemePrefix(std::string_view prefix, const List& categories);
    // The labels present, each once, in order of first appearance.
    static std::vector<std::string> categoryLabelsFromCategories(const List& categories);
    // Whether a category matches every given one of scheme, term, label.
    static bool categoriesContainsCategoryWithScheme(const List& categories, const std::optional<std::string>& scheme,
        const std::optional<std::string>& term, const std::optional<std::string>& label);
    static bool categoriesContainsCategoryWithLabel(const List& categories, const std::string& label);
};
