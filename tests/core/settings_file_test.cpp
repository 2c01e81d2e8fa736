#include "core/settings_file.h"

#include <gtest/gtest.h>

namespace tvx::core {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

TEST(SettingsFileText, AHandEditedFileReadsAndWritesBackToAFixedPoint)
{
    const std::string text = "; written by hand\r\n"
                             "# another comment\r\n"
                             "LastDir=s:/home/me/pictures\r\n"
                             "\r\n"
                             "[Mail\\Server]\r\n"
                             "Host=s:smtp.example.org\r\n"
                             "Port=i:-25\r\n"
                             "[]\n"
                             "Visible=i:65535\n"
                             "[mail\\SERVER]\n"
                             "HOST=s:second%0Aline\n"
                             "[%5Bodd%5D]\n"
                             "x%3Dy=s:\n";
    const auto store = ReadSettingsFile(Bytes(text));
    ASSERT_TRUE(store.has_value());
    const SettingsSection* root = FindSection(*store, "");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->values.size(), 2u);
    EXPECT_EQ(root->values[0].text, "/home/me/pictures");
    EXPECT_EQ(root->values[1].number, 65535);
    EXPECT_TRUE(root->values[1].isInteger);

    const SettingsSection* mail = FindSection(*store, "MAIL\\server");
    ASSERT_NE(mail, nullptr);
    ASSERT_EQ(mail->values.size(), 2u); // the repeated section merges, the later value wins
    EXPECT_EQ(mail->values[0].name, "Host");
    EXPECT_EQ(mail->values[0].text, "second\nline");
    EXPECT_EQ(mail->values[1].number, -25);
    const SettingsSection* odd = FindSection(*store, "[odd]");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->values.at(0).name, "x=y");

    const std::string written = WriteSettingsFile(*store);
    const auto again = ReadSettingsFile(Bytes(written));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(WriteSettingsFile(*again), written);
    EXPECT_EQ(written.find('\r'), std::string::npos);
}

TEST(SettingsFileText, NamesCompareWithoutAsciiCaseOnly)
{
    EXPECT_TRUE(SameSettingsName("ProjectDir", "PROJECTDIR"));
    EXPECT_FALSE(SameSettingsName("ProjectDir", "ProjectDi"));
    EXPECT_FALSE(SameSettingsName("\xc3\xa9", "\xc3\x89")); // bytes beyond ASCII compare exactly
    EXPECT_FALSE(SameSettingsName("[", "{"));               // 0x5B and 0x7B differ by the case bit only
}

// A hostile file near the size cap holds hundreds of thousands of names; every one of them is kept and a
// name repeated in another case still merges. That the reading stays linear (a store walked once per line
// took minutes) is measured in bench/bench_settings.cpp: a time limit here failed on a loaded machine.
TEST(SettingsFileText, AFileOfManyDistinctNamesReadsWhole)
{
    std::string text;
    constexpr int Sections = 60000;
    constexpr int ValuesPerSection = 10;
    for (int s = 0; s < Sections; ++s) {
        text += "[S" + std::to_string(s) + "]\n";
        for (int v = 0; v < ValuesPerSection; ++v)
            text += "v" + std::to_string(s * ValuesPerSection + v) + "=i:" + std::to_string(v) + "\n";
    }
    text += "[s0]\nV0=s:last\n"; // same section and name in other case: merges, keeps the first spelling
    const auto store = ReadSettingsFile(Bytes(text));
    ASSERT_TRUE(store.has_value());
    EXPECT_EQ(store->sections.size(), std::size_t(Sections) + 1); // the main key comes first, empty
    const SettingsSection* first = FindSection(*store, "S0");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->values.size(), std::size_t(ValuesPerSection));
    EXPECT_EQ(first->values[0].name, "v0");
    EXPECT_EQ(first->values[0].text, "last");
    EXPECT_FALSE(first->values[0].isInteger);
}

} // namespace
} // namespace tvx::core
