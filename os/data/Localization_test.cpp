/*
 * Checks how a text is found by language, table and key, and how the .strings format is parsed.
 * The fixture writes a small bundle with English and Japanese tables into a temporary home; its
 * tests open that folder directly, or reach it through the shared localisation once the
 * environment names bundle and language. The parser tests need no files: they hand text to
 * parseTable and compare the entries and the error line.
 */
#include "os/data/Localization.h"

#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/data/atomic_file.h"
#include "tests/support/environment.h"
#include "tests/support/test_data.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace os {
namespace {

class LocalizationTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = m_home.path() / "bundle";
        // The tables differ on purpose: "banner image" exists in English alone and "buy" in the
        // Japanese Store table alone, so a lookup that mixed languages or tables would show.
        write("en.lproj/Localizable.strings",
            "/* buttons */\n\"btshuffle\" = \"Shuffle\";\n\"banner image\" = \"banner_en\";\n");
        write("ja.lproj/Localizable.strings", "// ボタン\n\"btshuffle\" = \"シャッフル\";\n");
        write("ja.lproj/Store.strings", "\"buy\" = \"購入\";\n");
    }

    void write(const std::string& name, const std::string& content)
    {
        auto path = m_root / name;
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement. Writing an existing name replaces its content, which later tests use to swap
        // the Japanese table.
        std::ofstream(path, std::ios::binary) << content;
    }

    TemporaryHome m_home;
    std::filesystem::path m_root;
};

TEST_F(LocalizationTest, PicksTheFirstPreferredLanguageTheBundleHas)
{
    struct Case {
        std::vector<std::string> preferred;
        const char* language;
        const char* shuffle;
    };
    // With {"fr", "ja", "en"} there is no fr.lproj, so "ja" is taken before "en" is looked at.
    // {"fr"} alone and the empty list both end at English.
    const Case cases[] = {
        {{"ja", "en"}, "ja", "シャッフル"},
        {{"fr", "ja", "en"}, "ja", "シャッフル"},
        {{"en"}, "en", "Shuffle"},
        {{"fr"}, "en", "Shuffle"},
        {{}, "en", "Shuffle"},
    };
    for (auto& c : cases) {
        Localization localization(Bundle(m_root), c.preferred);
        EXPECT_EQ(localization.language(), c.language);
        EXPECT_EQ(localization.localizedString("btshuffle"), c.shuffle);
    }
}

TEST_F(LocalizationTest, MissingKeysFallBackToTheDefaultTextOrTheKey)
{
    Localization japanese(Bundle(m_root), {"ja"});
    EXPECT_EQ(japanese.localizedString("banner image"), "banner image"); // only in English: not mixed in
    EXPECT_EQ(japanese.localizedString("banner image", "fallback"), "fallback");
    // The empty default text is only there to reach the table argument. A table without a file
    // acts like one without the key: "buy" comes back itself.
    EXPECT_EQ(japanese.localizedString("buy", {}, "Store"), "購入");
    EXPECT_EQ(japanese.localizedString("buy", {}, "Missing"), "buy");
}

TEST_F(LocalizationTest, SharedLocalizationFollowsTheEnvironmentLanguage)
{
    test_support::EnvironmentScope bundle("VESPERINE_BUNDLE", m_root.string());
    test_support::EnvironmentScope language("LANGUAGE", "ja");
    // The language list is registered when the standard defaults are created, so both resets must
    // come after the variables are set.
    UserDefaults::resetStandard();
    Localization::resetShared();
    EXPECT_EQ(localizedString("btshuffle"), "シャッフル");
    Localization::resetShared();
}

TEST_F(LocalizationTest, ReadsUtf16TablesWithAByteOrderMark)
{
    std::u16string text = u"\"btshuffle\" = \"シャッフル\";";
    // FF FE marks little-endian text, so the loop puts the low byte of each unit first: U+30B7
    // becomes B7 30.
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    write("ja.lproj/Localizable.strings", bytes);
    Localization japanese(Bundle(m_root), {"ja"});
    EXPECT_EQ(japanese.localizedString("btshuffle"), "シャッフル");
}

TEST_F(LocalizationTest, DamagedTableIsLoggedAndItsKeysFallBack)
{
    const auto bytes = readFile(test_support::testDataPath("badinput/trailing-backslash.strings"));
    ASSERT_TRUE(bytes);
    write("ja.lproj/Localizable.strings", std::string(bytes->begin(), bytes->end()));
    Localization japanese(Bundle(m_root), {"ja"});
    // The capture starts after construction, so the one expected line has to come from the lookup.
    LogCapture log;
    EXPECT_EQ(japanese.localizedString("a", "fallback"), "fallback");
    EXPECT_THAT(log.lines(), testing::ElementsAre(testing::HasSubstr("Localizable.strings: syntax error at line 1")));
}

// Texts that end inside a string, each in a buffer of exactly its length so
// that a read past the end shows under AddressSanitizer.
TEST(LocalizationTable, TextEndingInsideAStringIsASyntaxError)
{
    struct Case {
        std::string text;
        int errorLine;
        std::map<std::string, std::string> entries;
    };
    const std::vector<Case> cases = {
        {"\"a\\", 1, {}},
        {"\"k\" = \"v\";\n\"a\" = \"b\\", 2, {{"k", "v"}}},
        {"\"a\" = \"\\u00", 1, {}},
        {"\"a\" = \"\\ud834\\u", 1, {}},
        {"\"a\" = \"b", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Unlike a std::string, this array has no terminating zero that could hide a read one past
        // the end.
        const std::unique_ptr<char[]> exact(new char[c.text.size()]);
        std::copy(c.text.begin(), c.text.end(), exact.get());
        int errorLine = 0;
        EXPECT_EQ(Localization::parseTable(std::string_view(exact.get(), c.text.size()), &errorLine), c.entries);
        EXPECT_EQ(errorLine, c.errorLine);
    }
}

TEST(LocalizationTable, ParsesTheTextFormat)
{
    // Starts at -1 so that the 0 expected below proves the parser wrote it.
    int errorLine = -1;
    auto entries = Localization::parseTable("/* a\n comment */ \"a\" = \"x \\\"quoted\\\"\\n\";\n"
                                            "// line comment\n"
                                            "plain_key = \"\\u00e9\\ud834\\udd1e\";\n"
                                            "\"same\";\n"
                                            "\"escaped \\\\ backslash\" = \"ok\";",
        &errorLine);
    EXPECT_EQ(errorLine, 0);
    EXPECT_EQ(entries["a"], "x \"quoted\"\n");
    // The two surrogate escapes join into one character: 0x10000 + (0x34 << 10) + 0x11E = 0x1D11E.
    EXPECT_EQ(entries["plain_key"], "\u00e9\U0001D11E");
    EXPECT_EQ(entries["same"], "same");
    EXPECT_EQ(entries["escaped \\ backslash"], "ok");

    entries = Localization::parseTable("\"good\" = \"1\";\n\"bad\" = \"2\"\n\"after\" = \"3\";", &errorLine);
    EXPECT_EQ(errorLine, 3);
    EXPECT_EQ(entries.size(), 1u);
    entries = Localization::parseTable("\"open = \"x;", &errorLine);
    EXPECT_NE(errorLine, 0);
}

}
}
