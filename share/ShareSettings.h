#pragma once

#include "share/ShareMailMarks.h"
#include "share/ShareSettingsFile.h"
#include "share/share_settings_keys.h"

#include <string>
#include <string_view>
#include <vector>

// The share choices of one share screen, kept in its own property-list file
// in Documents ("shareMovie.plist" or "shareSnapshot.plist"): target flags as
// "yes"/"no" (anything else reads "no"), the mail recipients and the video
// visibility. Loaded when the screen is made, with the sign-in flags brought
// up to date from the live sign-ins, and written back whole after every
// change. Writes are atomic; a file that is no dictionary is set aside as
// "<file>.damaged" and the defaults take its place.
//
// The switches and buttons of a share form follow the settings through
// ShareSettingsControls, which each share screen implements.

// The two network targets of a share form: the social network, and the
// upload target (the video site on the movie screen, the microblog on the
// snapshot screen).
enum class ShareTarget { SocialNet, Upload };

enum class ShareSwitch { SocialNet, Upload, Mail, Save, Geotag };

class ShareSettingsControls {
public:
    virtual ~ShareSettingsControls() = default;
    virtual bool isSwitchOn(ShareSwitch which) const = 0;
    virtual void setSwitchOn(ShareSwitch which, bool on) = 0;
    virtual void setSwitchEnabled(ShareSwitch which, bool enabled) = 0;
    virtual void setSignInButtonEnabled(ShareTarget target, bool enabled) = 0;
    virtual void setDoneEnabled(bool enabled) = 0;
};

class ShareSettings {
public:
    enum class Kind { Movie, Snapshot };

    // Whether each network target has a live sign-in when the screen is made.
    struct SignIns {
        bool socialNet = false;
        bool upload = false;
    };

    // Reads the kind's file in Documents (none: empty), sets the flags in the
    // screen's order from `signIns` and the stored values, reads the
    // recipients, and writes the file.
    static ShareSettings load(Kind kind, SignIns signIns);
    // The same for a file at `path` (tests, tools).
    static ShareSettings load(Kind kind, SignIns signIns, std::string path);

    Kind kind() const { return m_kind; }
    const std::string& path() const { return m_file.path(); }
    const os::Dictionary& values() const { return m_file.values(); }

    // The "_valid" and "_on" keys of a target on this screen.
    std::string_view validKey(ShareTarget target) const;
    std::string_view onKey(ShareTarget target) const;

    // A flag reads true only when stored as the string "yes".
    bool flag(std::string_view key) const { return m_file.flag(key); }
    // Stores "yes" or "no" under `key` and writes the file.
    void setFlag(std::string_view key, bool on);
    // Stores any value and writes the file.
    void setValue(std::string_view key, os::Value value);
    // Writes the whole dictionary; false when the write failed (logged, and
    // the values in memory stay as they are).
    bool write() const { return m_file.write(); }

    const MailRecipientList& recipients() const { return m_marks.recipients(); }
    // Replaces the list and stores its joined form, writing the file; the
    // marks of recipients no longer in the list go.
    void setRecipients(MailRecipientList recipients);
    // The marked recipients' addresses in list order: the share mail goes
    // to them, on every later screen too, until the user unmarks them.
    std::vector<std::string> markedAddresses() const { return m_marks.marked(m_file); }
    bool isMarked(const std::string& address) const;
    // Marks or unmarks a recipient of the list and writes the file.
    void setMarked(const std::string& address, bool marked);

    // The switch actions of a share form: store the switch's state under its
    // key; a network switch then updates Done.
    void switchChanged(ShareSwitch which, ShareSettingsControls& controls);
    // A sign-in appeared (true) or went: both keys of the target follow, the
    // switch turns on or off with it and is enabled exactly when valid.
    void validityChanged(ShareTarget target, bool valid, ShareSettingsControls& controls);
    // Sets every switch from the settings when the form loads.
    void setButtonState(ShareSettingsControls& controls) const;
    // Done is enabled when a switch that sends the picture somewhere is on:
    // a network target, mail or save (not geotag alone).
    static void setUploadButtonState(ShareSettingsControls& controls);
    // A sign-in button is enabled exactly when its target has no sign-in,
    // and the target's switch exactly when it has one.
    void updateTpBtnStatus(ShareSettingsControls& controls) const;

private:
    ShareSettings(Kind kind, std::string path)
        : m_kind(kind)
        , m_file(std::move(path))
    {
    }
    void loadTarget(ShareTarget target, bool valid);
    void loadFlag(std::string_view key, bool whenAbsent);
    std::string_view switchKey(ShareSwitch which) const;

    Kind m_kind;
    ShareSettingsFile m_file;
    ShareMailMarks m_marks;
};
