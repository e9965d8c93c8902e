/*
 * Checks the text that queries and category filters produce, how typed parameters are stored and
 * read back, and what copies share. Most checks go through whole URLs or parameter strings, so
 * escaping, order and separators are tested together. SynQueryVideoSite is used where its own
 * parameters or its class matter.
 */
#include "clients/fetch/service/SynQueryVideoSite.h"

#include <gtest/gtest.h>

namespace {

// The text must be a valid URL, as the result is dereferenced unchecked.
os::Url url(const char* text)
{
    return *os::Url::parse(text);
}

// A query without a URL gives "(none)", so a failed comparison shows it instead of dereferencing
// an empty optional.
std::string urlOf(const SynQuery& query)
{
    const auto result = query.URL();
    return result ? result->string() : "(none)";
}

// Two filters make two path segments: the first offers Music or Comedy as alternatives joined by
// "|", the second excludes Spam with a leading "-".
std::shared_ptr<SynQuery> musicAndComedyWithoutSpam(const char* feed)
{
    auto query = SynQuery::queryWithFeedURL(url(feed));
    auto filter = SynCategoryFilter::categoryFilter();
    filter->addCategoryWithScheme(std::nullopt, "Music");
    filter->addCategoryWithScheme(std::nullopt, "Comedy");
    query->addCategoryFilter(filter);
    auto exclusion = SynCategoryFilter::categoryFilter();
    exclusion->addExcludeCategoryWithScheme(std::nullopt, "Spam");
    query->addCategoryFilter(exclusion);
    query->setFullTextQueryString("cats and dogs");
    query->setStartIndex(11);
    return query;
}

TEST(SynQuery, URLsJoinTheFeedsQueryTheCategoryPathAndSortedParameters)
{
    // The first two feeds differ only in the trailing slash and must give the same URL. In the
    // third, the feed's "x=1" stays ahead of "q", which shows that its own query is not sorted in
    // with the parameters.
    struct Case {
        const char* feed;
        const char* expected;
    } cases[] = {
        {"https://feeds.example/f",
            "https://feeds.example/f/-/Music%7CComedy/"
            "-Spam?q=cats+and+dogs&start-index=11"},
        {"https://feeds.example/f/",
            "https://feeds.example/f/-/Music%7CComedy/"
            "-Spam?q=cats+and+dogs&start-index=11"},
        {"https://feeds.example/f?alt=rss&x=1",
            "https://feeds.example/f/-/Music%7CComedy/"
            "-Spam?alt=rss&x=1&q=cats+and+dogs&start-index=11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlOf(*musicAndComedyWithoutSpam(c.feed)), c.expected) << c.feed;

    // Only the feed's own query, or nothing at all.
    EXPECT_EQ(
        urlOf(*SynQuery::queryWithFeedURL(url("https://feeds.example/f?alt=rss"))), "https://feeds.example/f?alt=rss");
    EXPECT_EQ(urlOf(*SynQuery::queryWithFeedURL(url("https://feeds.example/f"))), "https://feeds.example/f");
}

TEST(SynQuery, FiltersWriteSchemesAlternativesAndExclusions)
{
    auto filter = SynCategoryFilter::categoryFilter();
    filter->addCategoryWithScheme("http://s", "a");
    filter->addExcludeCategoryWithScheme(std::nullopt, "b");
    EXPECT_EQ(filter->stringValue(), "{http://s}a|-b");

    auto onlyExclusions = SynCategoryFilter::categoryFilter();
    onlyExclusions->addExcludeCategoryWithScheme(std::nullopt, "x");
    onlyExclusions->addExcludeCategoryWithScheme(std::nullopt, "y");
    EXPECT_EQ(onlyExclusions->stringValue(), "-x|-y");

    // Empty filters add nothing but leave the bare path marker.
    auto query = SynQuery::queryWithFeedURL(url("https://feeds.example/f"));
    query->addCategoryFilter(SynCategoryFilter::categoryFilter());
    EXPECT_EQ(query->categoryFilterString(), "-");
    // The list now holds an empty filter and a full one, yet only one segment follows the marker,
    // without a doubled slash.
    query->addCategoryFilter(filter);
    EXPECT_EQ(query->categoryFilterString(), "-/%7Bhttp%3A%2F%2Fs%7Da%7C-b");

    // A copied filter holds copies of its categories.
    auto copy = filter->copy();
    (*copy->categories())[0]->setTerm("changed");
    // Unlike this, copying a query shares its filters and does not duplicate them.
    EXPECT_EQ(filter->stringValue(), "{http://s}a|-b");
}

TEST(SynQuery, TypedParametersStoreTextAndRemoveAtTheirDefaults)
{
    auto query = SynQueryVideoSite::videoSiteQueryWithFeedURL(url("https://feeds.example/f"));
    EXPECT_EQ(query->maxResults(), -1);
    query->setMaxResults(25);
    query->setIsStrict(true);
    query->setShouldShowDeleted(true);
    query->setIsAscendingOrder(false);
    query->setShouldFormatErrorsAsXML(true);
    // Holds characters that need escaping: the string below has "a%26b+c", while the getter
    // returns the text as it was set.
    query->setVideoQuery("a&b c");
    query->setResultFormat("atom");
    query->setHasCaptions(true);
    EXPECT_EQ(query->maxResults(), 25);
    EXPECT_EQ(query->fullTextQueryString(), "a&b c");
    EXPECT_FALSE(query->isAscendingOrder());
    EXPECT_EQ(query->queryParamString(),
        "alt=atom&caption=true&err=xml&max-results=25&q=a%26b+c&"
        "showdeleted=true&sortorder=descending&strict=true");

    // Each of these values is the one that removes its parameter. The sort order stays, since its
    // setter writes "descending" for false.
    query->setMaxResults(-1);
    query->setIsStrict(false);
    query->setShouldFormatErrorsAsXML(false);
    query->setHasCaptions(false);
    query->setVideoQuery(std::nullopt);
    EXPECT_EQ(query->queryParamString(), "alt=atom&showdeleted=true&sortorder=descending");

    // Readers are lenient with text set by hand.
    query->addCustomParameterWithName("strict", std::optional<std::string>("TRUE"));
    query->addCustomParameterWithName("sortorder", std::optional<std::string>("Ascending"));
    // The parameter is present, so it reads as 0 and not as the -1 of an absent one.
    query->addCustomParameterWithName("start-index", std::optional<std::string>("abc"));
    EXPECT_TRUE(query->isStrict());
    EXPECT_TRUE(query->isAscendingOrder());
    EXPECT_EQ(query->startIndex(), 0);

    const auto when = SynDateTime::dateTimeWithRFC3339String("2011-02-03T04:05:06Z");
    query->setUpdatedMinDateTime(when);
    EXPECT_EQ(query->valueForParameterWithName("updated-min"), "2011-02-03T04:05:06Z");
    EXPECT_EQ(query->updatedMinDateTime()->RFC3339String(), "2011-02-03T04:05:06Z");
}

TEST(SynQuery, CopiesKeepTheirClassAndOwnParameters)
{
    auto query = SynQueryVideoSite::videoSiteQueryWithFeedURL(url("https://feeds.example/f"));
    query->addCategoryFilterWithScheme(std::nullopt, "Music");
    query->setMaxResults(5);
    auto copy = query->copy();
    ASSERT_NE(dynamic_cast<SynQueryVideoSite*>(copy.get()), nullptr);
    // Changes made after copying show that the parameters and the filter list are separate: the
    // original keeps 5 and only Music.
    copy->setMaxResults(9);
    copy->addCategoryFilterWithScheme(std::nullopt, "Comedy");
    EXPECT_EQ(urlOf(*query), "https://feeds.example/f/-/Music?max-results=5");
    EXPECT_EQ(urlOf(*copy), "https://feeds.example/f/-/Music/Comedy?max-results=9");
    // The copy is held as a SynQuery, so the name found here comes from the override of
    // className().
    EXPECT_NE(copy->description().find("SynQueryVideoSite"), std::string::npos);
}

} // namespace
