/*
 * Makes video-site queries and copies them as their own class, leaving the shared state to
 * SynQuery's copyInto().
 */
#include "clients/fetch/service/SynQueryVideoSite.h"

std::shared_ptr<SynQueryVideoSite> SynQueryVideoSite::videoSiteQueryWithFeedURL(os::Url feedURL)
{
    return std::make_shared<SynQueryVideoSite>(std::move(feedURL));
}

std::shared_ptr<SynQuery> SynQueryVideoSite::copy() const
{
    auto query = std::make_shared<SynQueryVideoSite>(feedURL());
    copyInto(*query);
    return query;
}
