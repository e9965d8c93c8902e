/*
 * Builds a multipart body by appending to one byte buffer: generateFormData writes the separators,
 * appendPart chooses the part by the kind of value, and appendFilePart serves both raw bytes and
 * file URLs. Contents are copied unchanged, so the caller must pass a boundary that does not occur
 * in them.
 */
#include "share/HttpRequest.h"

#include "os/core/log.h"
#include "os/core/percent_escape.h"
#include "os/data/atomic_file.h"

#include <filesystem>

namespace {

constexpr std::string_view CRLF = "\r\n";

void append(os::Bytes& data, std::string_view text)
{
    data.insert(data.end(), text.begin(), text.end());
}

void appendFilePart(os::Bytes& data, const std::string& name, const std::string& fileName, const os::Bytes& content)
{
    append(data, "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + fileName + "\"");
    append(data, CRLF);
    append(data, "Content-Type: application/octet-stream");
    append(data, CRLF);
    // This second CR LF makes the empty line that ends the part's headers; without it the content
    // would be read as more headers.
    append(data, CRLF);
    data.insert(data.end(), content.begin(), content.end());
}

void appendPart(os::Bytes& data, const std::string& name, const HttpRequest::FormValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value)) {
        append(data, "Content-Disposition: form-data; name=\"" + name + "\"");
        append(data, CRLF);
        append(data, "Content-Type: text/plain");
        append(data, CRLF);
        append(data, CRLF);
        append(data, *text);
    } else if (const auto* bytes = std::get_if<os::Bytes>(&value)) {
        appendFilePart(data, name, "dummy.jpg", *bytes);
    } else if (const auto* url = std::get_if<os::Url>(&value); url && url->scheme() == "file") {
        // The URL's path is escaped but the name on disk is not: "a%20face.png" must open "a
        // face.png".
        const std::filesystem::path path = os::removePercentEscapes(url->path());
        os::Error error;
        auto content = os::readFile(path, &error);
        if (!content)
            os::log("form data: cannot read %s: %s", path.c_str(), error.localizedDescription().c_str());
        // The last path component alone is sent as the file name, so local directories stay out of
        // the form.
        appendFilePart(data, name, path.filename().string(), content ? *content : os::Bytes());
    }
}

}

os::Bytes HttpRequest::generateFormData(const FormFields& fields, std::string_view boundary)
{
    os::Bytes data;
    for (const auto& [name, value] : fields) {
        append(data, "--");
        append(data, boundary);
        append(data, CRLF);
        appendPart(data, name, value);
        // Ends the content, so that the next separator begins on a line of its own.
        append(data, CRLF);
    }
    append(data, "--");
    append(data, boundary);
    append(data, "--");
    append(data, CRLF);
    return data;
}
