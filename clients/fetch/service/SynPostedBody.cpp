/*
 * Works out what a request for an object carries and hands it over in two steps: describe() sets
 * the headers on the request, attachTo() gives the fetcher its body. of() makes the choice;
 * streamTheBytes(), if wanted, comes between it and attachTo().
 */
#include "clients/fetch/service/SynPostedBody.h"

#include "clients/feed/SynEntryBase.h"
#include "clients/feed/SynXMLDocument.h"

#include "os/net/InputStream.h"
#include "os/net/UrlRequest.h"

std::optional<SynPostedBody> SynPostedBody::of(const SynObject& object, bool byUploadFetcher)
{
    SynPostedBody body;
    const auto* entry = dynamic_cast<const SynEntryBase*>(&object);
    const bool dataOnly = entry && (entry->shouldUploadDataOnly() || entry->uploadLocationURL());
    // A true result means the object has filled in stream, length and headers itself; false falls
    // back to XML.
    if (!byUploadFetcher)
        body.m_isXML = !object.generateContentInputStream(&body.m_stream, &body.m_length, &body.m_headers);
    else if (dataOnly)
        body.m_headers = entry->contentHeaders();
    else
        body.m_isXML = true;
    if (body.m_isXML && !body.takeXML(object))
        return std::nullopt;
    return body;
}

bool SynPostedBody::takeXML(const SynObject& object)
{
    auto document = object.XMLDocument();
    if (!document)
        return false;
    const std::string xml = document->XMLData();
    // Shared and constant, so the fetcher and a stream can use the same bytes without another
    // copy.
    m_data = std::make_shared<const os::Bytes>(xml.begin(), xml.end());
    m_length = m_data->size();
    const auto* entry = dynamic_cast<const SynEntryBase*>(&object);
    if (entry && entry->uploadSlug() && !entry->uploadSlug()->empty())
        m_headers.set("Slug", *entry->uploadSlug());
    return true;
}

// Meant for an XML body, whose bytes takeXML() has set. The length stays as it was.
void SynPostedBody::streamTheBytes()
{
    m_stream = std::make_shared<os::DataInputStream>(m_data);
    m_keepsStreamData = true;
}

void SynPostedBody::describe(os::UrlRequest& request) const
{
    for (const auto& [name, value] : m_headers)
        request.setValue(value, name);
    request.setValue(std::to_string(m_length), "Content-Length");
}

void SynPostedBody::attachTo(HtkHTTPFetcher& fetcher) const
{
    // The stream is tested first because after streamTheBytes() both members are set, and only one
    // may become the body.
    if (m_stream) {
        fetcher.setPostStream(m_stream);
        if (m_keepsStreamData)
            fetcher.setProperty("_streamData", m_data);
    } else if (m_data) {
        fetcher.setPostData(m_data);
    }
}
