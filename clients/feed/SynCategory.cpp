/*
 * Builds category elements and filters or searches lists of them. The factories set attributes on
 * a new object, the label factory going through the scheme one. The list functions read categories
 * through their accessors and leave the input list unchanged; the prefix filter returns pointers
 * to the same objects, not copies.
 */
#include "clients/feed/SynCategory.h"

#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynUtilities.h"

#include <algorithm>

SYN_DEFINE_CLASS(SynCategory, SynObject,
    {.ns = SynNamespaces::Atom,
        .localName = "category",
        .attributes = {"scheme", "term", "label", "xml:lang"},
        .ignoredForEquality = {"xml:lang"}})

std::shared_ptr<SynCategory> SynCategory::categoryWithScheme(
    const std::optional<std::string>& scheme, const std::optional<std::string>& term)
{
    auto category = object();
    category->setScheme(scheme);
    category->setTerm(term);
    return category;
}

std::shared_ptr<SynCategory> SynCategory::categoryWithLabel(const std::string& label)
{
    auto category = categoryWithScheme(SynNamespaces::LabelsScheme, SynNamespaces::LabelsScheme + "#" + label);
    category->setLabel(label);
    return category;
}

SynCategory::List SynCategory::categoriesWithScheme(const std::optional<std::string>& scheme, const List& categories)
{
    return SynUtilities::objectsFromArray(categories, scheme, [](const SynCategory& c) { return c.scheme(); });
}

SynCategory::List SynCategory::categoriesWithSchemePrefix(std::string_view prefix, const List& categories)
{
    List found;
    for (const auto& category : categories) {
        auto scheme = category->scheme();
        // A category without a scheme is left out even when the prefix is empty.
        if (scheme && scheme->starts_with(prefix))
            found.push_back(category);
    }
    return found;
}

std::vector<std::string> SynCategory::categoryLabelsFromCategories(const List& categories)
{
    std::vector<std::string> labels;
    for (const auto& category : categories) {
        auto label = category->label();
        // The linear search keeps the order of first appearance: labels a, b, a give a, b.
        if (label && std::find(labels.begin(), labels.end(), *label) == labels.end())
            labels.push_back(*label);
    }
    return labels;
}

bool SynCategory::categoriesContainsCategoryWithScheme(const List& categories, const std::optional<std::string>& scheme,
    const std::optional<std::string>& term, const std::optional<std::string>& label)
{
    return std::any_of(categories.begin(), categories.end(), [&](const auto& category) {
        // An absent argument matches anything here, whereas in categoriesWithScheme it selects the
        // categories without a scheme. The given ones must all match on the same category.
        return (!scheme || category->scheme() == scheme) && (!term || category->term() == term) &&
            (!label || category->label() == label);
    });
}

bool SynCategory::categoriesContainsCategoryWithLabel(const List& categories, const std::string& label)
{
    // The term stays open, so a category of the labels scheme with this label matches whatever its
    // term is.
    return categoriesContainsCategoryWithScheme(categories, SynNamespaces::LabelsScheme, std::nullopt, label);
}
