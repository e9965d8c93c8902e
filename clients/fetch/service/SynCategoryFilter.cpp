/*
 * Builds the category segment of a feed query from two optional lists, alternatives and
 * exclusions. The add methods all end in appendTo(), which creates a list on first use, and
 * stringValue() joins both lists, alternatives first. An absent list and an empty one give the
 * same text but stay distinct in copies.
 */
#include "clients/fetch/service/SynCategoryFilter.h"

#include "os/core/string_format.h"

namespace {

// Takes the optional by reference, so that the member itself comes into being with its first
// category.
void appendTo(std::optional<SynCategoryFilter::List>& list, std::shared_ptr<SynCategory> category)
{
    if (!list)
        list.emplace();
    list->push_back(std::move(category));
}

// Copies the categories too, so changing one in the copy leaves the original filter alone. The
// entries are dereferenced and must not be null.
std::optional<SynCategoryFilter::List> copied(const std::optional<SynCategoryFilter::List>& list)
{
    if (!list)
        return std::nullopt;
    SynCategoryFilter::List copies;
    // copy() returns a more general pointer type, hence the cast back.
    for (const auto& category : *list)
        copies.push_back(std::static_pointer_cast<SynCategory>(category->copy()));
    return copies;
}

} // namespace

std::shared_ptr<SynCategoryFilter> SynCategoryFilter::copy() const
{
    auto filter = categoryFilter();
    filter->m_categories = copied(m_categories);
    filter->m_excludeCategories = copied(m_excludeCategories);
    return filter;
}

void SynCategoryFilter::addCategory(std::shared_ptr<SynCategory> category)
{
    appendTo(m_categories, std::move(category));
}

void SynCategoryFilter::addCategoryWithScheme(const std::optional<std::string>& scheme, const std::string& term)
{
    addCategory(SynCategory::categoryWithScheme(scheme, term));
}

void SynCategoryFilter::addExcludeCategory(std::shared_ptr<SynCategory> category)
{
    appendTo(m_excludeCategories, std::move(category));
}

void SynCategoryFilter::addExcludeCategoryWithScheme(const std::optional<std::string>& scheme, const std::string& term)
{
    addExcludeCategory(SynCategory::categoryWithScheme(scheme, term));
}

// Scheme "s" and term "t" give "{s}t"; without a scheme just "t". A missing term counts as empty.
std::string SynCategoryFilter::queryStringForCategory(const SynCategory& category)
{
    const std::string term = category.term().value_or("");
    const auto scheme = category.scheme();
    if (!scheme)
        return term;
    return "{" + *scheme + "}" + term;
}

std::string SynCategoryFilter::stringValue() const
{
    std::string text;
    auto appendAll = [&text](const std::optional<List>& list, std::string_view marker) {
        if (!list)
            return;
        for (const auto& category : *list) {
            // The bar depends on the text so far, not on the list, so it also joins the two lists:
            // a, b and excluded c give "a|b|-c", and c alone "-c".
            if (!text.empty())
                text += '|';
            text += marker;
            text += queryStringForCategory(*category);
        }
    };
    appendAll(m_categories, "");
    appendAll(m_excludeCategories, "-");
    return text;
}

std::string SynCategoryFilter::description() const
{
    return os::formatString("SynCategoryFilter %p: {%s}", static_cast<const void*>(this), stringValue().c_str());
}
