/*
 * Gives the video site's parameters typed accessors on top of SynQuery. The class has no fields:
 * each setter stores text under the parameter's wire name in the inherited dictionary, where URL()
 * picks it up with the general ones. For that reason copyInto() needs no addition for this class.
 * A field added here would have to be copied in copy() as well.
 */
#pragma once

#include "clients/fetch/service/SynQuery.h"

// A query of the video site's feeds: the general parameters and the site's
// own. videoQuery is the full-text parameter "q" under another name.
class SynQueryVideoSite : public SynQuery {
public:
    static std::shared_ptr<SynQueryVideoSite> videoSiteQueryWithFeedURL(os::Url feedURL);
    using SynQuery::SynQuery;

    // The result is typed as the base class, because shared_ptr return types cannot vary with the
    // override; callers that need the accessors below must cast.
    std::shared_ptr<SynQuery> copy() const override;

    // Shares its entry with fullTextQueryString(), so setting either one replaces the other.
    std::optional<std::string> videoQuery() const { return fullTextQueryString(); }
    void setVideoQuery(const std::optional<std::string>& value) { setFullTextQueryString(value); }
    std::optional<std::string> format() const { return valueForParameterWithName("format"); }
    void setFormat(const std::optional<std::string>& value) { addCustomParameterWithName("format", value); }
    // "fmt" is a separate entry from "format" above; setting one leaves the other as it is.
    std::optional<std::string> captionTrackFormat() const { return valueForParameterWithName("fmt"); }
    void setCaptionTrackFormat(const std::optional<std::string>& value) { addCustomParameterWithName("fmt", value); }
    std::optional<std::string> timePeriod() const { return valueForParameterWithName("time"); }
    void setTimePeriod(const std::optional<std::string>& value) { addCustomParameterWithName("time", value); }
    std::optional<std::string> restriction() const { return valueForParameterWithName("restriction"); }
    void setRestriction(const std::optional<std::string>& value) { addCustomParameterWithName("restriction", value); }
    std::optional<std::string> languageRestriction() const { return valueForParameterWithName("lr"); }
    void setLanguageRestriction(const std::optional<std::string>& value) { addCustomParameterWithName("lr", value); }
    std::optional<std::string> location() const { return valueForParameterWithName("location"); }
    void setLocation(const std::optional<std::string>& value) { addCustomParameterWithName("location", value); }
    std::optional<std::string> locationRadius() const { return valueForParameterWithName("location-radius"); }
    void setLocationRadius(const std::optional<std::string>& value)
    {
        addCustomParameterWithName("location-radius", value);
    }
    // For this flag and the two below, false removes the parameter, so "false" is never sent by
    // the setter and an absent parameter reads the same as a cleared flag.
    bool hasCaptions() const { return boolValueForParameterWithName("caption", false); }
    void setHasCaptions(bool flag) { addCustomParameterWithName("caption", flag, false); }
    bool shouldRequire3D() const { return boolValueForParameterWithName("3d", false); }
    void setShouldRequire3D(bool flag) { addCustomParameterWithName("3d", flag, false); }
    bool shouldInline() const { return boolValueForParameterWithName("inline", false); }
    void setShouldInline(bool flag) { addCustomParameterWithName("inline", flag, false); }
    std::optional<std::string> uploader() const { return valueForParameterWithName("uploader"); }
    void setUploader(const std::optional<std::string>& value) { addCustomParameterWithName("uploader", value); }
    // The capital S is part of the key: lookups are exact, so "safesearch" would be a different
    // parameter.
    std::optional<std::string> safeSearch() const { return valueForParameterWithName("safeSearch"); }
    void setSafeSearch(const std::optional<std::string>& value) { addCustomParameterWithName("safeSearch", value); }

protected:
    // Used by description(), which then names this class instead of the base.
    const char* className() const override { return "SynQueryVideoSite"; }
};
