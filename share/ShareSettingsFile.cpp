#include "share/ShareSettingsFile.h"

#include "app/state/state_files.h"

void ShareSettingsFile::read()
{
    app::StateFile file = app::readStateFile(m_path, os::Value::Type::Dictionary);
    if (file.status == app::StateFile::Status::Read) {
        m_values = std::move(file.value.asDictionary());
        return;
    }
    // A damaged file would otherwise lose the recipients for good at the
    // next write; it is kept aside for the user and the defaults take over.
    if (file.status == app::StateFile::Status::Damaged)
        app::setDamagedStateFileAside(m_path, "share settings");
}

bool ShareSettingsFile::write() const
{
    return app::writeStateFile(m_path, os::Value(m_values));
}

bool ShareSettingsFile::flag(std::string_view key) const
{
    const os::Value* value = m_values.get(key);
    return value && value->isString() && value->asString() == "yes";
}

void ShareSettingsFile::setFlag(std::string_view key, bool on)
{
    m_values.set(std::string(key), std::string(on ? "yes" : "no"));
}

void ShareSettingsFile::set(std::string_view key, os::Value value)
{
    m_values.set(std::string(key), std::move(value));
}
