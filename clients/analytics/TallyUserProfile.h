#pragma once

#include "os/core/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Who the user is, as far as the application told: a user id, a gender and
// a birth year.
class TallyUserProfile {
public:
    TallyUserProfile() = default;
    TallyUserProfile(std::optional<std::string> userID, int32_t gender, std::optional<os::Date> age);

    // The user id, or the empty text when none was set.
    std::string userID() const;
    bool hasUserID() const { return m_userID.has_value(); }
    void setUserID(std::optional<std::string> userID);

    // "m" 1, "f" 0, anything else -1 (not given).
    void setGender(std::string_view gender);
    int32_t gender() const { return m_gender; }

    // An age of 1 to 150 stores the start of the birth year (this year minus
    // the age, local time); other ages are ignored.
    void setAge(int32_t age);
    std::optional<os::Date> age() const { return m_age; }

private:
    std::optional<std::string> m_userID;
    int32_t m_gender = -1;
    std::optional<os::Date> m_age;
};
