#include "share/ShareSettings.h"

#include "app/state/ZuTFileUtils.h"
#include "app/state/state_files.h"
#include "os/core/log.h"

#include <algorithm>

namespace {

constexpr std::string_view Yes = "yes";
constexpr std::string_view No = "no";

bool isYes(const os::Value* value)
{
    return value && value->isString() && value->asString() == Yes;
}

ShareSwitch switchOf(ShareTarget target)
{
    return target == ShareTarget::SocialNet ? ShareSwitch::SocialNet : ShareSwitch::Upload;
}

}

ShareSettings ShareSettings::load(Kind kind, SignIns signIns)
{
    std::string_view name = kind == Kind::Movie ? MovieFileName : SnapshotFileName;
    return load(kind, signIns, ZuTFileUtils::docDirSlash() + std::string(name));
}

ShareSettings ShareSettings::load(Kind kind, SignIns signIns, std::string path)
{
    ShareSettings settings(kind, std::move(path));
    settings.readFile();
    settings.loadTarget(ShareTarget::SocialNet, signIns.socialNet);
    if (kind == Kind::Snapshot) {
        settings.loadTarget(ShareTarget::Upload, signIns.upload);
        os::logDebug("microblog valid, on are %s , %s", std::string(settings.flag(MicroblogValid) ? Yes : No).c_str(),
            std::string(settings.flag(MicroblogOn) ? Yes : No).c_str());
    }
    settings.loadFlag(SaveOn, true);
    settings.loadFlag(MailOn, false);
    settings.loadRecipients();
    settings.loadFlag(GeotagOn, false);
    if (kind == Kind::Movie)
        settings.loadTarget(ShareTarget::Upload, signIns.upload);
    settings.write();
    return settings;
}

void ShareSettings::readFile()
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

std::string_view ShareSettings::validKey(ShareTarget target) const
{
    if (target == ShareTarget::SocialNet)
        return SocialNetValid;
    return m_kind == Kind::Movie ? VideoSiteValid : MicroblogValid;
}

std::string_view ShareSettings::onKey(ShareTarget target) const
{
    if (target == ShareTarget::SocialNet)
        return SocialNetOn;
    return m_kind == Kind::Movie ? VideoSiteOn : MicroblogOn;
}

void ShareSettings::loadTarget(ShareTarget target, bool valid)
{
    bool on = valid && flag(onKey(target));
    m_values.set(std::string(validKey(target)), std::string(valid ? Yes : No));
    m_values.set(std::string(onKey(target)), std::string(on ? Yes : No));
}

void ShareSettings::loadFlag(std::string_view key, bool whenAbsent)
{
    bool on = m_values.contains(key) ? flag(key) : whenAbsent;
    m_values.set(std::string(key), std::string(on ? Yes : No));
}

void ShareSettings::loadRecipients()
{
    const os::Value* stored = m_values.get(MailAddresses);
    if (stored && stored->isString())
        m_recipients = MailRecipientList::parse(stored->asString());
}

bool ShareSettings::flag(std::string_view key) const
{
    return isYes(m_values.get(key));
}

void ShareSettings::store(std::string_view key, bool on)
{
    m_values.set(std::string(key), std::string(on ? Yes : No));
}

void ShareSettings::setFlag(std::string_view key, bool on)
{
    store(key, on);
    write();
}

void ShareSettings::setValue(std::string_view key, os::Value value)
{
    m_values.set(std::string(key), std::move(value));
    write();
}

bool ShareSettings::write() const
{
    return app::writeStateFile(m_path, os::Value(m_values));
}

void ShareSettings::setRecipients(MailRecipientList recipients)
{
    const std::vector<std::string> marked = markedAddresses();
    m_recipients = std::move(recipients);
    m_values.set(std::string(MailAddresses), m_recipients.joined());
    // A recipient that goes takes its mark with it.
    storeMarks(marked);
    write();
}

std::vector<std::string> ShareSettings::markedAddresses() const
{
    const os::Value* stored = m_values.get(MailMarked);
    if (!stored || !stored->isString())
        return {};
    std::vector<std::string> marks;
    // Split by hand: clang's ranges reject views::split over a string_view.
    std::string_view rest = stored->asString();
    if (!rest.empty()) {
        for (size_t end; (end = rest.find(';')) != std::string_view::npos; rest.remove_prefix(end + 1))
            marks.emplace_back(rest.substr(0, end));
        marks.emplace_back(rest);
    }
    std::vector<std::string> marked;
    for (const MailRecipientList::Entry& entry : m_recipients.entries()) {
        if (std::find(marks.begin(), marks.end(), entry.address) != marks.end())
            marked.push_back(entry.address);
    }
    return marked;
}

bool ShareSettings::isMarked(const std::string& address) const
{
    const std::vector<std::string> marked = markedAddresses();
    return std::find(marked.begin(), marked.end(), address) != marked.end();
}

void ShareSettings::setMarked(const std::string& address, bool marked)
{
    std::vector<std::string> marks = markedAddresses();
    std::erase(marks, address);
    if (marked)
        marks.push_back(address);
    storeMarks(marks);
    write();
}

void ShareSettings::storeMarks(const std::vector<std::string>& marks)
{
    std::string joined;
    for (const MailRecipientList::Entry& entry : m_recipients.entries()) {
        if (std::find(marks.begin(), marks.end(), entry.address) == marks.end())
            continue;
        if (!joined.empty())
            joined += ';';
        joined += entry.address;
    }
    m_values.set(std::string(MailMarked), joined);
}

std::string_view ShareSettings::switchKey(ShareSwitch which) const
{
    switch (which) {
    case ShareSwitch::SocialNet:
        return onKey(ShareTarget::SocialNet);
    case ShareSwitch::Upload:
        return onKey(ShareTarget::Upload);
    case ShareSwitch::Mail:
        return MailOn;
    case ShareSwitch::Save:
        return SaveOn;
    case ShareSwitch::Geotag:
        return GeotagOn;
    }
    return {};
}

void ShareSettings::switchChanged(ShareSwitch which, ShareSettingsControls& controls)
{
    setFlag(switchKey(which), controls.isSwitchOn(which));
    if (which != ShareSwitch::Geotag)
        setUploadButtonState(controls);
}

void ShareSettings::validityChanged(ShareTarget target, bool valid, ShareSettingsControls& controls)
{
    store(validKey(target), valid);
    store(onKey(target), valid);
    controls.setSwitchOn(switchOf(target), valid);
    write();
    controls.setSwitchEnabled(switchOf(target), valid);
    setUploadButtonState(controls);
    updateTpBtnStatus(controls);
}

void ShareSettings::setButtonState(ShareSettingsControls& controls) const
{
    for (ShareTarget target : {ShareTarget::SocialNet, ShareTarget::Upload}) {
        bool enabled = flag(validKey(target));
        controls.setSwitchEnabled(switchOf(target), enabled);
        controls.setSwitchOn(switchOf(target), enabled && flag(onKey(target)));
    }
    controls.setSwitchOn(ShareSwitch::Save, flag(SaveOn));
    controls.setSwitchOn(ShareSwitch::Mail, flag(MailOn));
    controls.setSwitchOn(ShareSwitch::Geotag, flag(GeotagOn));
    setUploadButtonState(controls);
    updateTpBtnStatus(controls);
}

void ShareSettings::setUploadButtonState(ShareSettingsControls& controls)
{
    // Every switch but the geotag one sends the picture somewhere.
    controls.setDoneEnabled(controls.isSwitchOn(ShareSwitch::SocialNet) || controls.isSwitchOn(ShareSwitch::Upload) ||
        controls.isSwitchOn(ShareSwitch::Mail) || controls.isSwitchOn(ShareSwitch::Save));
}

void ShareSettings::updateTpBtnStatus(ShareSettingsControls& controls) const
{
    for (ShareTarget target : {ShareTarget::SocialNet, ShareTarget::Upload}) {
        bool valid = flag(validKey(target));
        controls.setSignInButtonEnabled(target, !valid);
        controls.setSwitchEnabled(switchOf(target), valid);
    }
}
