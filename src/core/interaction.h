#pragma once

#include <string>
#include <vector>

namespace tvx::core {

enum class MessageKind { Information, Warning, Error, Question };
enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel };
enum class Answer { Ok, Yes, No, Cancel };

struct WarningAnswer {
    bool confirmed = false;
    bool doNotShowAgain = false;
};

// Everything the engine asks of the person in front of it goes through here: the GUI answers with Qt
// dialogs, the command line and the tests on the terminal. Public calls are non-virtual so that shared
// policy (like "do not show this warning again") lives in one place; implementations override the hooks.
class Interaction {
public:
    virtual ~Interaction() = default;

    // Progress of a long operation: start with the number of steps, one step per call, then close.
    void progressStart(int maximum) { onProgressStart(maximum); }
    void progressStep(const std::string& text) { onProgressStep(text); }
    void progressClose() { onProgressClose(); }
    // True once the person asked the running operation to stop; long operations poll it between steps.
    bool progressCancelled() { return onProgressCancelled(); }

    // The numbered warning dialog with its "Do not show this warning again" box.
    WarningAnswer warning(int number, const std::string& text) { return onWarning(number, text); }
    // The error dialog: the exception's message and a context line, each a line of its memo.
    void error(const std::vector<std::string>& lines) { onError(lines); }
    // A message box or question.
    Answer message(MessageKind kind, const std::string& text, Buttons buttons = Buttons::Ok)
    {
        return onMessage(kind, text, buttons);
    }

protected:
    virtual void onProgressStart(int maximum) = 0;
    virtual void onProgressStep(const std::string& text) = 0;
    virtual void onProgressClose() = 0;
    virtual bool onProgressCancelled() { return false; }
    virtual WarningAnswer onWarning(int number, const std::string& text) = 0;
    virtual void onError(const std::vector<std::string>& lines) = 0;
    virtual Answer onMessage(MessageKind kind, const std::string& text, Buttons buttons) = 0;
};

// Prints to stderr and never waits for a person: questions take the configured answer, warnings are
// confirmed. Used by tolvex-cli, the tests and the editor when there is no display.
class TerminalInteraction : public Interaction {
public:
    // The answer given to Yes/No questions (Yes by default, so scripts proceed).
    void setDefaultAnswer(Answer answer) { m_defaultAnswer = answer; }
    void setQuiet(bool quiet) { m_quiet = quiet; }
    // What was said, for tests.
    const std::vector<std::string>& transcript() const { return m_transcript; }
    void clearTranscript() { m_transcript.clear(); }

protected:
    void onProgressStart(int maximum) override;
    void onProgressStep(const std::string& text) override;
    void onProgressClose() override;
    WarningAnswer onWarning(int number, const std::string& text) override;
    void onError(const std::vector<std::string>& lines) override;
    Answer onMessage(MessageKind kind, const std::string& text, Buttons buttons) override;

private:
    void say(const std::string& line);

    Answer m_defaultAnswer = Answer::Yes;
    bool m_quiet = false;
    int m_progressMaximum = 0;
    int m_progressPosition = 0;
    std::vector<std::string> m_transcript;
};

// The program's texts break lines with a lone carriage return (the usage text, for one), which a
// terminal would draw over each other and a Qt label would not break: each CR or CR LF becomes an LF.
std::string WithLineFeeds(const std::string& text);

// The process-wide interaction; a TerminalInteraction until the GUI installs its own.
Interaction& CurrentInteraction();
// Installs an interaction (not owned); nullptr restores the terminal one.
void SetInteraction(Interaction* interaction);
TerminalInteraction& DefaultTerminalInteraction();

// The shared dialog operations, over the current interaction.
void ShowError(const std::exception& error, const std::string& context);
void ShowErrorText(const std::string& message, const std::string& context);
void ShowMessage(const std::string& text, MessageKind kind = MessageKind::Information);
Answer Ask(const std::string& text, Buttons buttons = Buttons::YesNo);
void ProgressStart(int maximum);
void ProgressStep(const std::string& text);
void ProgressClose();
bool ProgressCancelled();

} // namespace tvx::core
