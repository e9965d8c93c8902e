#pragma once

#include "clients/feed/SynDateTime.h"
#include "clients/fetch/service/SynCategoryFilter.h"
#include "os/core/Url.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A feed URL with query parameters and category filters: URL() is what the
// feed service fetches. Every parameter, the named ones included, lives in
// one dictionary under its wire name; the typed accessors convert. Nothing
// is validated while the query is built; URL() answers nullopt when the
// assembled text is no URL.
//
//   auto query = SynQuery::queryWithFeedURL(feed);
//   query->addCategoryFilterWithScheme(std::nullopt, "Music");
//   query->setStartIndex(11);
//   query->URL();   // feed + "/-/Music?start-index=11"
class SynQuery {
public:
    using Parameters = std::map<std::string, std::string>;
    using FilterList = std::vector<std::shared_ptr<SynCategoryFilter>>;

    static std::shared_ptr<SynQuery> queryWithFeedURL(os::Url feedURL);
    explicit SynQuery(os::Url feedURL);
    virtual ~SynQuery() = default;

    // A query of the same class with the same feed URL, a new filter list
    // holding the same filters, and a copy of the parameters.
    virtual std::shared_ptr<SynQuery> copy() const;
    // "<class> 0x...: {url:<URL>}".
    std::string description() const;

    const os::Url& feedURL() const { return m_feedURL; }
    void setFeedURL(os::Url url) { m_feedURL = std::move(url); }

    // Category filters: one path segment each; absent until the first.
    const std::optional<FilterList>& categoryFilters() const { return m_categoryFilters; }
    void setCategoryFilters(std::optional<FilterList> filters) { m_categoryFilters = std::move(filters); }
    void addCategoryFilter(std::shared_ptr<SynCategoryFilter> filter);
    void addCategoryFilterWithCategory(std::shared_ptr<SynCategory> category);
    void addCategoryFilterWithScheme(const std::optional<std::string>& scheme, const std::string& term);

    // General parameters. A nullopt value removes the parameter.
    void addCustomParameterWithName(const std::string& name, const std::optional<std::string>& value);
    void removeCustomParameterWithName(const std::string& name);
    std::optional<std::string> valueForParameterWithName(const std::string& name) const;
    // Integers as decimal text; `removeValue` removes, `missingValue` is what
    // an absent parameter reads as.
    void addCustomParameterWithName(const std::string& name, int64_t value, int64_t removeValue);
    int64_t intValueForParameterWithName(const std::string& name, int64_t missingValue) const;
    // Booleans as "true"/"false"; the default removes. Reads "true" in any
    // letter case as true, other text as false.
    void addCustomParameterWithName(const std::string& name, bool value, bool defaultValue);
    bool boolValueForParameterWithName(const std::string& name, bool defaultValue) const;
    // Date-times as RFC 3339 text.
    void addCustomParameterWithName(const std::string& name, const std::optional<SynDateTime>& dateTime);
    std::optional<SynDateTime> dateTimeForParameterWithName(const std::string& name) const;
    // Absent until the first parameter is set.
    const std::optional<Parameters>& customParameters() const { return m_customParameters; }
    void setCustomParameters(std::optional<Parameters> parameters) { m_customParameters = std::move(parameters); }

    // Named parameters: -1 removes and is what an absent integer reads as.
    int64_t startIndex() const { return intValueForParameterWithName("start-index", -1); }
    void setStartIndex(int64_t value) { addCustomParameterWithName("start-index", value, -1); }
    int64_t maxResults() const { return intValueForParameterWithName("max-results", -1); }
    void setMaxResults(int64_t value) { addCustomParameterWithName("max-results", value, -1); }
    std::optional<std::string> fieldSelection() const { return valueForParameterWithName("fields"); }
    void setFieldSelection(const std::optional<std::string>& value) { addCustomParameterWithName("fields", value); }
    std::optional<std::string> fullTextQueryString() const { return valueForParameterWithName("q"); }
    void setFullTextQueryString(const std::optional<std::string>& value) { addCustomParameterWithName("q", value); }
    std::optional<std::string> author() const { return valueForParameterWithName("author"); }
    void setAuthor(const std::optional<std::string>& value) { addCustomParameterWithName("author", value); }
    std::optional<std::string> orderBy() const { return valueForParameterWithName("orderby"); }
    void setOrderBy(const std::optional<std::string>& value) { addCustomParameterWithName("orderby", value); }
    // "ascending" or "descending"; never removed.
    bool isAscendingOrder() const;
    void setIsAscendingOrder(bool flag);
    bool shouldShowDeleted() const { return boolValueForParameterWithName("showdeleted", false); }
    void setShouldShowDeleted(bool flag) { addCustomParameterWithName("showdeleted", flag, false); }
    bool shouldRequireAllDeleted() const { return boolValueForParameterWithName("requirealldeleted", false); }
    void setShouldRequireAllDeleted(bool flag) { addCustomParameterWithName("requirealldeleted", flag, false); }
    bool shouldShowOnlyDeleted() const { return boolValueForParameterWithName("onlydeleted", false); }
    void setShouldShowOnlyDeleted(bool flag) { addCustomParameterWithName("onlydeleted", flag, false); }
    bool isStrict() const { return boolValueForParameterWithName("strict", false); }
    void setIsStrict(bool flag) { addCustomParameterWithName("strict", flag, false); }
    bool shouldPrettyPrint() const { return boolValueForParameterWithName("prettyprint", false); }
    void setShouldPrettyPrint(bool flag) { addCustomParameterWithName("prettyprint", flag, false); }
    std::optional<std::string> protocolVersion() const { return valueForParameterWithName("v"); }
    void setProtocolVersion(const std::optional<std::string>& value) { addCustomParameterWithName("v", value); }
    std::optional<std::string> resultFormat() const { return valueForParameterWithName("alt"); }
    void setResultFormat(const std::optional<std::string>& value) { addCustomParameterWithName("alt", value); }
    std::optional<std::string> language() const { return valueForParameterWithName("hl"); }
    void setLanguage(const std::optional<std::string>& value) { addCustomParameterWithName("hl", value); }
    std::optional<SynDateTime> publishedMinDateTime() const { return dateTimeForParameterWithName("published-min"); }
    void setPublishedMinDateTime(const std::optional<SynDateTime>& value)
    {
        addCustomParameterWithName("published-min", value);
    }
    std::optional<SynDateTime> publishedMaxDateTime() const { return dateTimeForParameterWithName("published-max"); }
    void setPublishedMaxDateTime(const std::optional<SynDateTime>& value)
    {
        addCustomParameterWithName("published-max", value);
    }
    std::optional<SynDateTime> updatedMinDateTime() const { return dateTimeForParameterWithName("updated-min"); }
    void setUpdatedMinDateTime(const std::optional<SynDateTime>& value)
    {
        addCustomParameterWithName("updated-min", value);
    }
    std::optional<SynDateTime> updatedMaxDateTime() const { return dateTimeForParameterWithName("updated-max"); }
    void setUpdatedMaxDateTime(const std::optional<SynDateTime>& value)
    {
        addCustomParameterWithName("updated-max", value);
    }
    // "err=xml" when set; removed when cleared.
    bool shouldFormatErrorsAsXML() const;
    void setShouldFormatErrorsAsXML(bool flag);

    // The URL to fetch: the feed URL's own query first, then the category
    // path ("/-/seg/seg") and the parameters sorted case-insensitively.
    std::optional<os::Url> URL() const;
    // "name=value&..." with both escaped as query values; "" without any.
    std::string queryParamString() const;
    // "-/seg/seg" with each filter escaped for the path; "" without filters.
    std::string categoryFilterString() const;

protected:
    // The class's name in descriptions.
    virtual const char* className() const { return "SynQuery"; }
    // What copy() fills in after making the object of the right class.
    void copyInto(SynQuery& query) const;

private:
    os::Url m_feedURL;
    std::optional<FilterList> m_categoryFilters;
    std::optional<Parameters> m_customParameters;
};
