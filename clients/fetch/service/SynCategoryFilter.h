#pragma once

#include "clients/feed/SynCategory.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One category segment of a feed query's path: alternatives (an item
// matches any of them) and exclusions (an item must have none of them),
// written "a|b|-c". Categories with a scheme are written "{scheme}term".
class SynCategoryFilter {
public:
    using List = std::vector<std::shared_ptr<SynCategory>>;

    static std::shared_ptr<SynCategoryFilter> categoryFilter() { return std::make_shared<SynCategoryFilter>(); }

    // A copy with copies of each category.
    std::shared_ptr<SynCategoryFilter> copy() const;

    void addCategory(std::shared_ptr<SynCategory> category);
    void addCategoryWithScheme(const std::optional<std::string>& scheme, const std::string& term);
    void addExcludeCategory(std::shared_ptr<SynCategory> category);
    void addExcludeCategoryWithScheme(const std::optional<std::string>& scheme, const std::string& term);

    // Absent until the first is added.
    const std::optional<List>& categories() const { return m_categories; }
    void setCategories(std::optional<List> categories) { m_categories = std::move(categories); }
    const std::optional<List>& excludeCategories() const { return m_excludeCategories; }
    void setExcludeCategories(std::optional<List> categories) { m_excludeCategories = std::move(categories); }

    // The segment's text, not yet escaped for the path.
    std::string stringValue() const;
    static std::string queryStringForCategory(const SynCategory& category);
    std::string description() const;

private:
    std::optional<List> m_categories;
    std::optional<List> m_excludeCategories;
};
