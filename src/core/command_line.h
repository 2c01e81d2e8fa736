#pragma once

#include <string>
#include <vector>

namespace tvx::core {

// What the editor's command line asked for. Options are compared upper-cased; file names keep the
// spelling they were given in, because on this system "a.gif" and "A.GIF" are different files and an
// upper-cased path would name a file that is not there. Their file-type codes ignore case anyway.
struct CommandLineState {
    std::string InputFile;
    std::string OutputFile;
    bool OptEXE = false;
    bool OptSCR = false;
    bool OptSWF = false;
    bool OptNoDialog = false;

    bool operator==(const CommandLineState&) const = default;
};

// The steps the entry takes, in the order the scan met them. A viewing start happens in the middle of
// the scan (the main window runs, then the scan goes on), so the scan reports a sequence, not one choice.
enum class StartStep {
    ViewingStart, // the main window for InputFile, before the rest of the arguments are looked at
    Usage,        // show the usage text and end at once; always the last step
    NormalStart,  // the main window and the shared dialogs
    Conversion,   // the -EXE/-SCR and -SWF builds, only when one of them was asked for; no window
};

struct CommandLineScan {
    CommandLineState state;
    std::vector<StartStep> steps;
};

// The usage text: two lines joined by a carriage return, as the message box has always shown it.
std::string UsageText();

// The argument scan. Pure: it looks at nothing but the texts (and their file-type codes).
CommandLineScan ScanCommandLine(const std::vector<std::string>& arguments);

} // namespace tvx::core
