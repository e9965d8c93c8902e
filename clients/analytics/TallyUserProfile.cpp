/*
 * Stores what the application tells about the user, reducing a gender text to a number and an age
 * to a birth date.
 */
#include "clients/analytics/TallyUserProfile.h"

#include "clients/analytics/TallyUtil.h"
#include "os/core/Calendar.h"

TallyUserProfile::TallyUserProfile(std::optional<std::string> userID, int32_t gender, std::optional<os::Date> age)
    : m_userID(std::move(userID))
    , m_gender(gender)
    , m_age(age)
{
}

std::string TallyUserProfile::userID() const
{
    return m_userID.value_or("");
}

void TallyUserProfile::setUserID(std::optional<std::string> userID)
{
    TallyUtil::debugLog("TallyAnalytics: Set userID[%s]", userID ? userID->c_str() : "(null)");
    m_userID = std::move(userID);
}

void TallyUserProfile::setGender(std::string_view gender)
{
    // The match is exact: "M" or "male" gives -1, which also replaces a value set earlier.
    m_gender = gender == "m" ? 1 : gender == "f" ? 0 : -1;
    TallyUtil::debugLog("given gender [%s], _gender = [%d]", std::string(gender).c_str(), m_gender);
}

void TallyUserProfile::setAge(int32_t age)
{
    // A rejected age keeps the one stored before.
    if (age < 1 || age > 150)
        return;
    os::Calendar calendar = os::Calendar::local();
    // Only the year is derived: age 30 given in 2024 stores 1 January 1994, whatever the real
    // birthday.
    int birthYear = calendar.components(os::Date::now()).year - age;
    m_age = calendar.date({birthYear, 1, 1});
    TallyUtil::debugLog("TallyAnalytics: set age to [%s]", m_age->description().c_str());
}
