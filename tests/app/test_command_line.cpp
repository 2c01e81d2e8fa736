#include "core/command_line.h"

#include <gtest/gtest.h>
#include <ostream>

#include <string>
#include <vector>

namespace {

using tvx::core::CommandLineState;
using tvx::core::ScanCommandLine;
using tvx::core::StartStep;

struct ScanCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<StartStep> steps;
    CommandLineState state;
};

CommandLineState flags(bool exe, bool scr, bool swf, bool noDialog, std::string input = {}, std::string output = {})
{
    CommandLineState state;
    state.OptEXE = exe;
    state.OptSCR = scr;
    state.OptSWF = swf;
    state.OptNoDialog = noDialog;
    state.InputFile = std::move(input);
    state.OutputFile = std::move(output);
    return state;
}

// Test listings show the case's name rather than its bytes.
void PrintTo(const ScanCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScanTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, StepsAndState)
{
    const ScanCase& c = GetParam();
    const auto scan = ScanCommandLine(c.arguments);
    EXPECT_EQ(scan.steps, c.steps);
    EXPECT_EQ(scan.state.InputFile, c.state.InputFile);
    EXPECT_EQ(scan.state.OutputFile, c.state.OutputFile);
    EXPECT_EQ(scan.state.OptEXE, c.state.OptEXE);
    EXPECT_EQ(scan.state.OptSCR, c.state.OptSCR);
    EXPECT_EQ(scan.state.OptSWF, c.state.OptSWF);
    EXPECT_EQ(scan.state.OptNoDialog, c.state.OptNoDialog);
}

using S = StartStep;

INSTANTIATE_TEST_SUITE_P(
    EditorCommandLine, ScanTable,
    ::testing::Values(
        ScanCase{"NoArguments", {}, {S::NormalStart}, {}},
        ScanCase{"UnknownFirstOption", {"-X", "a.gif"}, {S::Usage}, {}},
        ScanCase{"LoneDashIsAnUnknownOption", {"-"}, {S::Usage}, {}},
        ScanCase{"UnknownOptionAfterKnownIsIgnored",
                 {"-EXE", "-X", "a.gif"},
                 {S::Conversion},
                 flags(true, false, false, false, "a.gif")},
        ScanCase{"NoDialogAloneCountsAsKnown", {"-nodialog", "-zzz"}, {}, flags(false, false, false, true)},
        ScanCase{"OptionsAnyCase",
                 {"-exe", "-Scr", "-sWf", "-NoDialog", "pic.jpg"},
                 {S::Conversion},
                 flags(true, true, true, true, "pic.jpg")},
        // A picture before any build option is a viewing start; the build runs after the window closes.
        ScanCase{"PictureThenOption",
                 {"a.gif", "-EXE"},
                 {S::ViewingStart, S::Conversion},
                 flags(true, false, false, false, "a.gif")},
        ScanCase{"ViewingStartThenUnknownOption",
                 {"a.gif", "-X"},
                 {S::ViewingStart, S::Usage},
                 flags(false, false, false, false, "a.gif")},
        ScanCase{"OnlyFirstPictureIsInput",
                 {"-SWF", "one.BMP", "two.jpg"},
                 {S::Conversion},
                 flags(false, false, true, false, "one.BMP", "two.jpg")},
        ScanCase{"LastOtherNameWins",
                 {"-SCR", "a.swf", "x.scr", "y.scr"},
                 {S::Conversion},
                 flags(false, true, false, false, "a.swf", "y.scr")},
        ScanCase{"ProjectIsNormalStart",
                 {"project.TVX"},
                 {S::NormalStart},
                 flags(false, false, false, false, {}, "project.TVX")},
        // The last other name decides: a project named last overrides the conversion.
        ScanCase{"ProjectAsOutputIsNormalStart",
                 {"-EXE", "a.gif", "b.tvx"},
                 {S::NormalStart},
                 flags(true, false, false, false, "a.gif", "b.tvx")},
        ScanCase{
            "UnclassifiedNameDoesNothing", {"readme.txt"}, {}, flags(false, false, false, false, {}, "readme.txt")},
        ScanCase{"JpegExtensionIsNotAPicture",
                 {"-EXE", "photo.jpeg"},
                 {S::Conversion},
                 flags(true, false, false, false, {}, "photo.jpeg")},
        ScanCase{"EmptyArgumentIsAName", {""}, {}, {}},
        ScanCase{"ConversionWithoutPicture", {"-EXE"}, {S::Conversion}, flags(true, false, false, false)},
        // Names keep their spelling: the file system tells a.gif from A.GIF.
        ScanCase{"NamesKeepTheirCase",
                 {"-exe", "/home/Me/Pics/a.Gif", "/tmp/Out.exe"},
                 {S::Conversion},
                 flags(true, false, false, false, "/home/Me/Pics/a.Gif", "/tmp/Out.exe")}),
    [](const ::testing::TestParamInfo<ScanCase>& param) { return std::string(param.param.name); });

} // namespace
