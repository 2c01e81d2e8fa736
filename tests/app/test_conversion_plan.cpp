#include "app/editor/conversion_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tvx::app::BuildKind;
using tvx::app::PlanConversions;
using tvx::app::PlannedBuild;

tvx::core::CommandLineState state(const char* options, std::string input, std::string output = {})
{
    tvx::core::CommandLineState s;
    const std::string o = options;
    s.OptEXE = o.find('E') != std::string::npos;
    s.OptSCR = o.find('S') != std::string::npos;
    s.OptSWF = o.find('F') != std::string::npos;
    s.OptNoDialog = o.find('N') != std::string::npos;
    s.InputFile = std::move(input);
    s.OutputFile = std::move(output);
    return s;
}

PlannedBuild exe(BuildKind kind, std::string output, std::string swf = {}, bool report = true)
{
    PlannedBuild b;
    b.kind = kind;
    b.output = std::move(output);
    b.stub = kind == BuildKind::Projector ? "/opt/tolvex/Plug-ins/Tolvex.VXL" : "/opt/tolvex/Plug-ins/TolvexSCR.VXL";
    b.windowTitle = swf.empty() ? "Tolvex PRO" : "Tolvex PRO Flash Viewer";
    b.swfSource = std::move(swf);
    b.reportSuccess = report;
    return b;
}

PlannedBuild swf(std::string output, bool report = true)
{
    PlannedBuild b;
    b.kind = BuildKind::SWF;
    b.output = std::move(output);
    b.reportSuccess = report;
    return b;
}

TEST(ConversionPlan, OutputsStubsAndOrder)
{
    struct Case {
        const char* name;
        tvx::core::CommandLineState given;
        std::vector<PlannedBuild> planned;
    };
    const Case cases[] = {
        {"projector beside the picture", state("E", "/pics/a.gif"), {exe(BuildKind::Projector, "/pics/a.exe")}},
        {"derived names take the extension's case",
         state("EF", "/Pics/PICTURE.GIF"),
         {exe(BuildKind::Projector, "/Pics/PICTURE.EXE"), swf("/Pics/PICTURE.SWF")}},
        {"letter by letter", state("S", "Photo.Jpg"), {exe(BuildKind::ScreenSaver, "Photo.Scr")}},
        {"screen saver named, quiet",
         state("SN", "a.bmp", "/out/x.scr"),
         {exe(BuildKind::ScreenSaver, "/out/x.scr", {}, false)}},
        {"both executables make a projector", state("ES", "a.jpg"), {exe(BuildKind::Projector, "a.exe")}},
        {"executable first, then the movie", state("FE", "a.gif"), {exe(BuildKind::Projector, "a.exe"), swf("a.swf")}},
        {"projector around a Flash movie", state("E", "clip.swf"), {exe(BuildKind::Projector, "clip.exe", "clip.swf")}},
        // One named output for both builds: the movie must not overwrite the projector.
        {"shared output name",
         state("EF", "a.gif", "/out/show.exe"),
         {exe(BuildKind::Projector, "/out/show.exe"), swf("/out/show.swf")}},
        {"shared output name without extension",
         state("EF", "a.gif", "/out/show"),
         {exe(BuildKind::Projector, "/out/show"), swf("/out/show.SWF")}},
        {"movie only", state("FN", "a.gif", "m.swf"), {swf("m.swf", false)}},
        {"no build option", state("N", "a.gif"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanConversions(c.given, "/opt/tolvex"), c.planned) << c.name;
}

} // namespace
