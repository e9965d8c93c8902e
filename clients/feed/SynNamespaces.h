#pragma once

#include "clients/feed/SynClass.h"

#include <string>

// The namespaces of the feed protocol with their customary prefixes, and
// the scheme and relation values built from them. Published vocabularies
// use their standards' URIs; the feed protocol's own namespaces (common,
// batch, access control) and the video site's are this project's.
namespace SynNamespaces {

inline constexpr SynNamespace Atom{"atom", "http://www.w3.org/2005/Atom"};
inline constexpr SynNamespace AtomPub{"app", "http://www.w3.org/2007/app"};
inline constexpr SynNamespace OpenSearch{"openSearch", "http://a9.com/-/spec/opensearch/1.1/"};
inline constexpr SynNamespace Common{"gd", "http://schemas.vesperine.org/feed/2012"};
inline constexpr SynNamespace Batch{"batch", "http://schemas.vesperine.org/feed/2012/batch"};
inline constexpr SynNamespace AccessControl{"gAcl", "http://schemas.vesperine.org/feed/2012/acl"};
inline constexpr SynNamespace GeoRSS{"georss", "http://www.georss.org/georss"};
inline constexpr SynNamespace W3CGeo{"geo", "http://www.w3.org/2003/01/geo/wgs84_pos#"};
inline constexpr SynNamespace GML{"gml", "http://www.opengis.net/gml"};
inline constexpr SynNamespace MediaRSS{"media", "http://search.yahoo.com/mrss/"};
inline constexpr SynNamespace VideoSite{"yt", "http://schemas.vesperine.org/video/2012"};

// The scheme of kind categories: the common namespace + "#kind".
inline const std::string KindScheme = std::string(Common.uri) + "#kind";
// The scheme of user-label categories: the common namespace + "/labels".
inline const std::string LabelsScheme = std::string(Common.uri) + "/labels";

// The prefix customarily used for a URI of the table; "" for any other.
std::string customaryPrefix(std::string_view uri);

// The common namespace's URI followed by `fragment` ("#feed").
inline std::string commonTerm(std::string_view fragment)
{
    return std::string(Common.uri) + std::string(fragment);
}

}
