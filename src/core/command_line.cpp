#include "core/command_line.h"

#include "core/file_types.h"

#include <algorithm>

namespace tvx::core {

namespace {

std::string upperCased(std::string text)
{
    // ASCII only: the options are ASCII, and file names keep their other bytes as they are.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
    });
    return text;
}

bool isPicture(std::uint16_t code)
{
    return code >= GifFileCode && code <= SwfFileCode;
}

} // namespace

std::string UsageText()
{
    return "Parameter\r  TOLVEX  -[EXE][SCR][SWF]  -nodialog \"Bitmap Name\"  \"Output name\"";
}

CommandLineScan ScanCommandLine(const std::vector<std::string>& arguments)
{
    CommandLineScan scan;
    auto& state = scan.state;
    for (const auto& argument : arguments) {
        if (!argument.empty() && argument.front() == '-') {
            const std::string option = upperCased(argument.substr(1));
            state.OptEXE = state.OptEXE || option == "EXE";
            state.OptSWF = state.OptSWF || option == "SWF";
            state.OptSCR = state.OptSCR || option == "SCR";
            state.OptNoDialog = state.OptNoDialog || option == "NODIALOG";
            if (!state.OptEXE && !state.OptSWF && !state.OptSCR && !state.OptNoDialog) {
                scan.steps.push_back(StartStep::Usage);
                return scan;
            }
        } else if (isPicture(FileTypeCode(argument)) && state.InputFile.empty()) {
            state.InputFile = argument;
            if (!state.OptEXE && !state.OptSCR && !state.OptSWF)
                scan.steps.push_back(StartStep::ViewingStart);
        } else {
            state.OutputFile = argument;
        }
    }
    if (arguments.empty() || FileTypeCode(state.OutputFile) == TvxFileCode)
        scan.steps.push_back(StartStep::NormalStart);
    else if (state.OptEXE || state.OptSCR || state.OptSWF)
        scan.steps.push_back(StartStep::Conversion);
    // Otherwise (a name the editor does not classify, or only a viewing start) there is nothing left to do.
    return scan;
}

} // namespace tvx::core
