/*
 * Builds the prefix-to-URI dictionary for video-site objects and the full terms made from the
 * video site's namespace URI.
 */
#include "clients/feed/video/SynVideoSiteConstants.h"

#include "clients/feed/SynEntryBase.h"
#include "clients/feed/SynGeo.h"
#include "clients/feed/SynNamespaces.h"

SynStringDictionary SynVideoSiteConstants::videoSiteNamespaces()
{
    SynStringDictionary namespaces = SynEntryBase::baseSynNamespaces();
    for (const SynNamespace& ns : {SynNamespaces::VideoSite, SynNamespaces::MediaRSS})
        namespaces.set(ns.prefix, ns.uri);
    for (const auto& [prefix, uri] : SynGeo::geoNamespaces())
        namespaces.set(prefix, uri);
    return namespaces;
}

std::string SynVideoSiteConstants::term(std::string_view suffix)
{
    // Plain joining: the suffix must bring its own "#" or "/".
    return std::string(SynNamespaces::VideoSite.uri) + std::string(suffix);
}
