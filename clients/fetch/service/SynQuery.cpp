/*
 * Builds the URL to fetch from a feed URL, a list of category filters and a dictionary of text
 * parameters. Typed setters turn their value into text and end in the text overload of
 * addCustomParameterWithName() or in a removal; typed getters start from
 * valueForParameterWithName() and parse. URL() assembles its text anew on each call from
 * categoryFilterString() and queryParamString(), so nothing has to be refreshed after a change.
 */
#include "clients/fetch/service/SynQuery.h"

#include "clients/feed/SynUtilities.h"
#include "os/core/string_format.h"

#include <algorithm>
#include <charconv>
#include <strings.h>

namespace {

// An absent text equals nothing. Comparing the sizes first keeps "true1" from matching "true" and
// bounds the comparison, as a string_view need not end in a zero byte.
bool equalsIgnoringCase(const std::optional<std::string>& text, std::string_view expected)
{
    return text && text->size() == expected.size() && strncasecmp(text->data(), expected.data(), expected.size()) == 0;
}

} // namespace

std::shared_ptr<SynQuery> SynQuery::queryWithFeedURL(os::Url feedURL)
{
    return std::make_shared<SynQuery>(std::move(feedURL));
}

SynQuery::SynQuery(os::Url feedURL)
    : m_feedURL(std::move(feedURL))
{
}

// A subclass must override this to make its own type and then call copyInto(); otherwise its
// copies would be plain SynQuery objects.
std::shared_ptr<SynQuery> SynQuery::copy() const
{
    auto query = std::make_shared<SynQuery>(m_feedURL);
    copyInto(*query);
    return query;
}

// The list is copied but the filters in it are shared pointers: adding a filter to one query
// leaves the other alone, while changing a filter both hold changes the URLs of both.
void SynQuery::copyInto(SynQuery& query) const
{
    query.m_feedURL = m_feedURL;
    query.m_categoryFilters = m_categoryFilters;
    query.m_customParameters = m_customParameters;
}

std::string SynQuery::description() const
{
    const auto url = URL();
    return os::formatString(
        "%s %p: {url:%s}", className(), static_cast<const void*>(this), url ? url->string().c_str() : "");
}

// The filter must not be null, since categoryFilterString() calls into each one unchecked.
void SynQuery::addCategoryFilter(std::shared_ptr<SynCategoryFilter> filter)
{
    if (!m_categoryFilters)
        m_categoryFilters.emplace();
    m_categoryFilters->push_back(std::move(filter));
}

// Each call makes a filter of its own and so a path segment of its own: Music and then Comedy give
// "-/Music/Comedy", while one filter holding both gives "-/Music%7CComedy".
void SynQuery::addCategoryFilterWithCategory(std::shared_ptr<SynCategory> category)
{
    auto filter = SynCategoryFilter::categoryFilter();
    filter->addCategory(std::move(category));
    addCategoryFilter(std::move(filter));
}

void SynQuery::addCategoryFilterWithScheme(const std::optional<std::string>& scheme, const std::string& term)
{
    addCategoryFilterWithCategory(SynCategory::categoryWithScheme(scheme, term));
}

// Replaces an earlier value of the same name. An empty string is a value and is written as
// "name="; only nullopt removes.
void SynQuery::addCustomParameterWithName(const std::string& name, const std::optional<std::string>& value)
{
    if (!value) {
        removeCustomParameterWithName(name);
        return;
    }
    if (!m_customParameters)
        m_customParameters.emplace();
    (*m_customParameters)[name] = *value;
}

void SynQuery::removeCustomParameterWithName(const std::string& name)
{
    if (m_customParameters)
        m_customParameters->erase(name);
}

// Names are matched exactly, letter case included, although queryParamString() sorts them without
// regard to case.
std::optional<std::string> SynQuery::valueForParameterWithName(const std::string& name) const
{
    if (!m_customParameters)
        return std::nullopt;
    const auto found = m_customParameters->find(name);
    if (found == m_customParameters->end())
        return std::nullopt;
    return found->second;
}

void SynQuery::addCustomParameterWithName(const std::string& name, int64_t value, int64_t removeValue)
{
    if (value == removeValue) {
        removeCustomParameterWithName(name);
        return;
    }
    // The explicit optional<std::string> selects the text overload rather than the date-time one,
    // which also takes two arguments.
    addCustomParameterWithName(name, std::optional<std::string>(std::to_string(value)));
}

int64_t SynQuery::intValueForParameterWithName(const std::string& name, int64_t missingValue) const
{
    const auto text = valueForParameterWithName(name);
    if (!text)
        return missingValue;
    // As a number object reads text: leading digits, 0 when there are none.
    const char* begin = text->data();
    const char* end = begin + text->size();
    while (begin != end && *begin == ' ')
        ++begin;
    // from_chars accepts a minus sign but no plus, so a plus is skipped by hand.
    if (begin != end && *begin == '+')
        ++begin;
    int64_t value = 0;
    // Stops at the first character that is no digit: " +12abc" gives 12. Text without digits and
    // numbers too large for int64_t both fail and give 0, not missingValue.
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() ? value : 0;
}

// Two plain int arguments would fit this overload and the int64_t one equally well and not
// compile, so at least one argument must have the exact type.
void SynQuery::addCustomParameterWithName(const std::string& name, bool value, bool defaultValue)
{
    if (value == defaultValue) {
        removeCustomParameterWithName(name);
        return;
    }
    addCustomParameterWithName(name, std::optional<std::string>(value ? "true" : "false"));
}

bool SynQuery::boolValueForParameterWithName(const std::string& name, bool defaultValue) const
{
    // The default stands in only for an absent parameter; a stored "1" reads as false even when
    // the default is true.
    const auto text = valueForParameterWithName(name);
    if (!text)
        return defaultValue;
    return equalsIgnoringCase(text, "true");
}

void SynQuery::addCustomParameterWithName(const std::string& name, const std::optional<SynDateTime>& dateTime)
{
    // Both branches have the type optional<std::string>, so this reaches the text overload and not
    // itself. A bare nullopt would be ambiguous between the two.
    addCustomParameterWithName(name, dateTime ? std::optional<std::string>(dateTime->RFC3339String()) : std::nullopt);
}

std::optional<SynDateTime> SynQuery::dateTimeForParameterWithName(const std::string& name) const
{
    const auto text = valueForParameterWithName(name);
    if (!text)
        return std::nullopt;
    return SynDateTime::dateTimeWithRFC3339String(*text);
}

// An absent parameter reads as false, just like "descending".
bool SynQuery::isAscendingOrder() const
{
    return equalsIgnoringCase(valueForParameterWithName("sortorder"), "ascending");
}

void SynQuery::setIsAscendingOrder(bool flag)
{
    addCustomParameterWithName("sortorder", std::optional<std::string>(flag ? "ascending" : "descending"));
}

bool SynQuery::shouldFormatErrorsAsXML() const
{
    return equalsIgnoringCase(valueForParameterWithName("err"), "xml");
}

void SynQuery::setShouldFormatErrorsAsXML(bool flag)
{
    addCustomParameterWithName("err", flag ? std::optional<std::string>("xml") : std::nullopt);
}

std::string SynQuery::queryParamString() const
{
    if (!m_customParameters)
        return {};
    // Pointers into the dictionary avoid copying the pairs; they stay valid because nothing
    // changes it here.
    std::vector<const Parameters::value_type*> pairs;
    for (const auto& pair : *m_customParameters)
        pairs.push_back(&pair);
    // Case-insensitive order; names equal but for case keep the map's order.
    std::stable_sort(pairs.begin(), pairs.end(),
        [](const auto* a, const auto* b) { return strcasecmp(a->first.c_str(), b->first.c_str()) < 0; });
    std::string text;
    for (const auto* pair : pairs) {
        // Every pair writes at least "=", so the text is empty only before the first one.
        if (!text.empty())
            text += '&';
        text += SynUtilities::stringByURLEncodingStringParameter(pair->first);
        text += '=';
        text += SynUtilities::stringByURLEncodingStringParameter(pair->second);
    }
    return text;
}

std::string SynQuery::categoryFilterString() const
{
    if (!m_categoryFilters || m_categoryFilters->empty())
        return {};
    std::string text = "-";
    for (const auto& filter : *m_categoryFilters) {
        const auto segment = SynUtilities::stringByURLEncodingForURI(filter->stringValue());
        if (!segment.empty())
            text += "/" + segment;
    }
    return text;
}

std::optional<os::Url> SynQuery::URL() const
{
    const std::string& absolute = m_feedURL.string();
    const auto mark = absolute.find('?');
    std::string base = absolute.substr(0, mark);
    std::string query = mark == std::string::npos ? std::string() : absolute.substr(mark + 1);

    const std::string categories = categoryFilterString();
    if (!categories.empty()) {
        if (base.empty() || base.back() != '/')
            base += '/';
        base += categories;
    }
    const std::string parameters = queryParamString();
    // The feed's own query is kept as written, neither sorted nor merged, so a name present in
    // both parts appears twice.
    if (!parameters.empty())
        query = query.empty() ? parameters : query + "&" + parameters;
    if (!query.empty())
        base += "?" + query;
    return os::Url::parse(base);
}
