/*
 * Keeps a share form's choices in a settings file and brings the form's controls into line with
 * them. load() reads the file, reconciles the target flags with the live sign-ins, fills in
 * defaults and writes the result back. After that, changes go to the dictionary in memory first
 * and then to disk through write(). The form's Done state is worked out from the controls rather
 * than the file, so switches have to be set before it is refreshed.
 */
#include "share/ShareSettings.h"

#include "app/state/ZuTFileUtils.h"
#include "os/core/log.h"

#include <algorithm>

namespace {

constexpr std::string_view Yes = "yes";
constexpr std::string_view No = "no";

ShareSwitch switchOf(ShareTarget target)
{
    return target == ShareTarget::SocialNet ? ShareSwitch::SocialNet : ShareSwitch::Upload;
}

}

using namespace share::key;

ShareSettings ShareSettings::load(Kind kind, SignIns signIns)
{
    std::string_view name = kind == Kind::Movie ? MovieFileName : SnapshotFileName;
    return load(kind, signIns, ZuTFileUtils::docDirSlash() + std::string(name));
}

ShareSettings ShareSettings::load(Kind kind, SignIns signIns, std::string path)
{
    // The upload sign-in means the microblog on a snapshot screen and the video site on a movie
    // screen, so only that kind's keys are touched.
    ShareSettings settings(kind, std::move(path));
    settings.m_file.read();
    settings.loadTarget(ShareTarget::SocialNet, signIns.socialNet);
    if (kind == Kind::Snapshot) {
        settings.loadTarget(ShareTarget::Upload, signIns.upload);
        // The string views are copied into strings because %s needs a terminating null, which a
        // view does not promise.
        os::logDebug("microblog valid, on are %s , %s", std::string(settings.flag(MicroblogValid) ? Yes : No).c_str(),
            std::string(settings.flag(MicroblogOn) ? Yes : No).c_str());
    }
    // With nothing stored, saving to the album starts on, while mail and geotag start off.
    settings.loadFlag(SaveOn, true);
    settings.loadFlag(MailOn, false);
    settings.m_marks.load(settings.m_file);
    settings.loadFlag(GeotagOn, false);
    if (kind == Kind::Movie)
        settings.loadTarget(ShareTarget::Upload, signIns.upload);
    // A failed write does not stop loading; the settings are returned with the values in memory.
    settings.write();
    return settings;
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
    // Being signed out overwrites the stored choice: "yes" with no sign-in becomes "no", and a
    // later load with a sign-in still reads "no".
    bool on = valid && flag(onKey(target));
    m_file.setFlag(validKey(target), valid);
    m_file.setFlag(onKey(target), on);
}

void ShareSettings::loadFlag(std::string_view key, bool whenAbsent)
{
    // The default applies only when the key is missing. A stored value other than the string "yes"
    // becomes "no", even for a flag whose default is on.
    m_file.setFlag(key, m_file.values().contains(key) ? flag(key) : whenAbsent);
}

void ShareSettings::setFlag(std::string_view key, bool on)
{
    m_file.setFlag(key, on);
    write();
}

void ShareSettings::setValue(std::string_view key, os::Value value)
{
    m_file.set(key, std::move(value));
    write();
}

void ShareSettings::setRecipients(MailRecipientList recipients)
{
    // The marks work on the same dictionary as the flags, so the one write() below stores both.
    m_marks.setRecipients(std::move(recipients), m_file);
    write();
}

bool ShareSettings::isMarked(const std::string& address) const
{
    // The match is exact, including letter case, and the list is rebuilt on every call.
    const std::vector<std::string> marked = markedAddresses();
    return std::find(marked.begin(), marked.end(), address) != marked.end();
}

void ShareSettings::setMarked(const std::string& address, bool marked)
{
    m_marks.setMarked(address, marked, m_file);
    write();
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
    // Mail and save affect Done just as the network switches do; geotag sends nothing, so it is
    // left out.
    if (which != ShareSwitch::Geotag)
        setUploadButtonState(controls);
}

void ShareSettings::validityChanged(ShareTarget target, bool valid, ShareSettingsControls& controls)
{
    // Both keys are set in memory and written once below, so the file never holds one without the
    // other. Signing in also turns the target on, even if the user had switched it off before.
    m_file.setFlag(validKey(target), valid);
    m_file.setFlag(onKey(target), valid);
    controls.setSwitchOn(switchOf(target), valid);
    write();
    controls.setSwitchEnabled(switchOf(target), valid);
    // Reads the switches back from the controls, so it must come after setSwitchOn() above.
    setUploadButtonState(controls);
    updateTpBtnStatus(controls);
}

void ShareSettings::setButtonState(ShareSettingsControls& controls) const
{
    for (ShareTarget target : {ShareTarget::SocialNet, ShareTarget::Upload}) {
        bool enabled = flag(validKey(target));
        controls.setSwitchEnabled(switchOf(target), enabled);
        // A target without a sign-in shows as off whatever its stored choice, so it cannot enable
        // Done below.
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
    // Goes over both targets even when only one changed; repeating the same state is harmless
    // because it is derived from the stored flags each time.
    for (ShareTarget target : {ShareTarget::SocialNet, ShareTarget::Upload}) {
        bool valid = flag(validKey(target));
        controls.setSignInButtonEnabled(target, !valid);
        controls.setSwitchEnabled(switchOf(target), valid);
    }
}
