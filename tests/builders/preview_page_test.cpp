// The browser preview page: its lines, names that must not break it, and the preview command's files.

#include "builders/html/preview_page.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "project/tvx_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tvx::builders {
namespace {

namespace fs = std::filesystem;

TEST(PreviewPage, WritesTheNineLines)
{
    test::ScratchDir dir;
    project::TTVXFile project;
    project.SetWidth(320);
    project.SetHeight(240);
    project.FileName = "/home/me/Anim.tvx";
    ASSERT_TRUE(WritePreviewPage(project, "Anim.gif", (dir / "page.htm").string()));
    EXPECT_EQ(test::ReadTextFile(dir / "page.htm"),
              "<HTML>\n"
              "<HEAD>\n"
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n"
              "<meta name=\"GENERATOR\" content=\"Quellmoor Tolvex PRO\">\n"
              "<meta name=\"ProgId\" content=\"Tolvex.PRO\">\n"
              "<title>/home/me/Anim.tvx</title>\n"
              "</HEAD>\n"
              "<BODY>\n"
              "<CENTER><IMG SRC=\"Anim.gif\" GIFNAME WIDTH=320 HEIGHT=240></CENTER>\n");

    // A project never saved has an empty title; a folder that is not there is a false, not a throw.
    project.FileName.clear();
    ASSERT_TRUE(WritePreviewPage(project, "a.gif", (dir / "new.htm").string()));
    EXPECT_NE(test::ReadTextFile(dir / "new.htm").find("\n<title></title>\n"), std::string::npos);
    EXPECT_FALSE(WritePreviewPage(project, "a.gif", (dir / "missing/page.htm").string()));
}

TEST(PreviewPage, NamesAddNoMarkup)
{
    struct Case {
        const char* title;
        const char* image;
        const char* titleLine;
        const char* imageLine;
    };
    for (const Case& c : {
             Case{"my anim.tvx", "tolvex_my anim@_12A.GIF", "<title>my anim.tvx</title>",
                  "<IMG SRC=\"tolvex_my%20anim%40_12A.GIF\" GIFNAME"},
             Case{"a<b>&\"c\".tvx", "x\"><script>.gif", "<title>a&lt;b&gt;&amp;&quot;c&quot;.tvx</title>",
                  "<IMG SRC=\"x%22%3E%3Cscript%3E.gif\" GIFNAME"},
             Case{"#1?.tvx", "#1?.gif", "<title>#1?.tvx</title>", "<IMG SRC=\"%231%3F.gif\" GIFNAME"},
             // UTF-8 names: character references in the title, percent escapes of the bytes in the URL
             Case{"caf\xC3\xA9.tvx", "caf\xC3\xA9.gif", "<title>caf&#233;.tvx</title>",
                  "<IMG SRC=\"caf%C3%A9.gif\" GIFNAME"},
             // a byte that is no UTF-8 still gives text, read as Latin-1
             Case{"a\xE9.tvx", "a.gif", "<title>a&#233;.tvx</title>", "<IMG SRC=\"a.gif\" GIFNAME"},
             Case{"line\nbreak", "a.gif", "<title>line break</title>", "<IMG SRC=\"a.gif\" GIFNAME"},
         }) {
        SCOPED_TRACE(c.title);
        const std::string page = PreviewPageText(c.title, c.image, 10, 20);
        EXPECT_NE(page.find(c.titleLine), std::string::npos) << page;
        EXPECT_NE(page.find(c.imageLine), std::string::npos) << page;
        // Still nine lines whatever the names held.
        EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 9);
    }
}

struct BrowserPreviewTest : ::testing::Test {
    void SetUp() override
    {
        test::ResetSettingsStore();
        terminal.setQuiet(true);
        core::SetInteraction(&terminal);
    }
    void TearDown() override { core::SetInteraction(nullptr); }
    core::TerminalInteraction terminal;
};

TEST_F(BrowserPreviewTest, WritesTheGifAndPageAsTemporaryFilesAndOpensThePage)
{
    project::TTVXFile project;
    project.SetWidth(8);
    project.SetHeight(6);
    project.FileName = "/x/my <odd> name.tvx";
    const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    std::string opened;
    ASSERT_TRUE(BrowserPreview(
        project,
        [&](project::TTVXFile&, std::vector<std::uint8_t>& out) {
            out = gif;
            return true;
        },
        [&](const std::string& page) {
            opened = page;
            return true;
        }));
    ASSERT_EQ(project.TempFiles.size(), 2u);
    const fs::path gifFile = project.TempFiles[0];
    EXPECT_EQ(opened, project.TempFiles[1]);
    EXPECT_EQ(core::ReadWholeFile(gifFile), gif);
    EXPECT_EQ(fs::path(opened).parent_path(), gifFile.parent_path());
    const std::string page = test::ReadTextFile(opened);
    EXPECT_NE(page.find("SRC=\"tolvex_my%20%3Codd%3E%20name%40_"), std::string::npos) << page;
    EXPECT_NE(page.find("<title>/x/my &lt;odd&gt; name.tvx</title>"), std::string::npos) << page;

    // Clearing the project deletes both.
    project.Clear();
    EXPECT_FALSE(fs::exists(gifFile));
    EXPECT_FALSE(fs::exists(opened));
}

TEST_F(BrowserPreviewTest, AnyFailureSaysPreviewFailed)
{
    project::TTVXFile project;
    project.SetWidth(8);
    project.SetHeight(6);
    int opened = 0;
    const auto open = [&](const std::string&) {
        ++opened;
        return true;
    };
    EXPECT_FALSE(BrowserPreview(
        project, [](project::TTVXFile&, std::vector<std::uint8_t>&) { return false; }, open));
    EXPECT_EQ(opened, 0);
    ASSERT_FALSE(terminal.transcript().empty());
    EXPECT_NE(terminal.transcript().back().find("Preview Failed"), std::string::npos);

    terminal.clearTranscript();
    EXPECT_FALSE(BrowserPreview(
        project,
        [](project::TTVXFile&, std::vector<std::uint8_t>& out) {
            out = {1, 2, 3};
            return true;
        },
        [](const std::string&) { return false; }));
    ASSERT_FALSE(terminal.transcript().empty());
    EXPECT_NE(terminal.transcript().back().find("Preview Failed"), std::string::npos);
}

} // namespace
} // namespace tvx::builders
