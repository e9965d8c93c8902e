/*
 * Stores a value under "$top" of a dictionary that also names the archiver and version, and on
 * reading hands out the root once those entries have been checked. Bytes are made and parsed by
 * the property-list functions, whose errors are wrapped as the cause of an error in the archive
 * domain. The file functions add reading and writing around the in-memory pair and pass file
 * errors on unchanged.
 */
#include "os/data/keyed_archive.h"

#include "os/data/atomic_file.h"
#include "os/data/property_list.h"

namespace os {

namespace {

constexpr std::string_view ArchiverName = "VesperineKeyedArchive";

Error archiveError(int code, std::string message, std::shared_ptr<const Error> underlying = {})
{
    Dictionary info;
    info.set(std::string(Error::LocalizedDescriptionKey), std::move(message));
    return Error(std::string(KeyedArchiveErrorDomain), code, std::move(info), std::move(underlying));
}

std::string_view asText(const Bytes& bytes)
{
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}

std::optional<Bytes> archiveValue(const Value& root, Error* error)
{
    Dictionary archive;
    archive.set("$archiver", std::string(ArchiverName));
    archive.set("$version", KeyedArchiveVersion);
    archive.set("$top", root);
    Error cause;
    auto bytes = serializePropertyList(archive, PropertyListFormat::Binary, &cause);
    if (!bytes)
        setError(error,
            archiveError(
                KeyedArchiveUnarchivable, "the value cannot be archived", std::make_shared<Error>(std::move(cause))));
    return bytes;
}

std::optional<Value> unarchiveValue(std::string_view bytes, Error* error)
{
    // Tested before parsing because parsePropertyList also takes XML, and an XML list with the
    // right three keys would otherwise be accepted.
    if (!bytes.starts_with("bplist00")) {
        setError(error, archiveError(KeyedArchiveUndecodable, "not a keyed archive"));
        return std::nullopt;
    }
    Error cause;
    auto archive = parsePropertyList(bytes, &cause);
    if (!archive) {
        setError(error,
            archiveError(KeyedArchiveUndecodable, "the archive is damaged", std::make_shared<Error>(std::move(cause))));
        return std::nullopt;
    }
    const Value* archiver = archive->get("$archiver");
    const Value* version = archive->get("$version");
    const Value* top = archive->get("$top");
    // The type tests stand before asString here and before asInteger below, so neither is called
    // on a value of another type.
    if (!archiver || !archiver->isString() || archiver->asString() != ArchiverName || !version ||
        !version->isInteger() || !top) {
        setError(error, archiveError(KeyedArchiveUndecodable, "not a keyed archive"));
        return std::nullopt;
    }
    // Compared for equality: 0 is refused just as 2 is.
    if (version->asInteger() != KeyedArchiveVersion) {
        setError(error,
            archiveError(
                KeyedArchiveUnsupportedVersion, "unsupported archive version " + std::to_string(version->asInteger())));
        return std::nullopt;
    }
    // top points into archive, which ends with this call, so the root is returned as a value of
    // its own.
    return *top;
}

bool archiveValueToFile(const std::filesystem::path& path, const Value& root, Error* error)
{
    auto bytes = archiveValue(root, error);
    return bytes && writeFileAtomically(path, asText(*bytes), error);
}

std::optional<Value> unarchiveValueFromFile(const std::filesystem::path& path, Error* error)
{
    auto bytes = readFile(path, error);
    if (!bytes)
        return std::nullopt;
    return unarchiveValue(asText(*bytes), error);
}

}
