/*
 * Computes the escaped forms from the plain text on each call; name and value are escaped
 * separately before the joining "=" is added.
 */
#include "clients/social/OARequestParameter.h"

#include "os/core/percent_escape.h"

std::string OARequestParameter::URLEncodedName() const
{
    return os::addPercentEscapes(m_name, os::EscapeSet::UrlLegal);
}

std::string OARequestParameter::URLEncodedValue() const
{
    return os::addPercentEscapes(m_value, os::EscapeSet::UrlLegal);
}

std::string OARequestParameter::URLEncodedNameValuePair() const
{
    return URLEncodedName() + "=" + URLEncodedValue();
}
