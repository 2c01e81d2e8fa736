#include "core/interaction.h"

#include <iostream>

namespace tvx::core {

std::string WithLineFeeds(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            result += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

void TerminalInteraction::say(const std::string& line)
{
    m_transcript.push_back(line);
    if (!m_quiet)
        std::cerr << WithLineFeeds(line) << '\n';
}

void TerminalInteraction::onProgressStart(int maximum)
{
    m_progressMaximum = maximum;
    m_progressPosition = 0;
}

void TerminalInteraction::onProgressStep(const std::string& text)
{
    ++m_progressPosition;
    if (m_quiet)
        return;
    std::cerr << '[' << m_progressPosition;
    if (m_progressMaximum > 0)
        std::cerr << '/' << m_progressMaximum;
    std::cerr << "] " << WithLineFeeds(text) << '\n';
}

void TerminalInteraction::onProgressClose()
{
    m_progressMaximum = 0;
    m_progressPosition = 0;
}

WarningAnswer TerminalInteraction::onWarning(int number, const std::string& text)
{
    say("Warning " + std::to_string(number) + ": " + text);
    return {true, false};
}

void TerminalInteraction::onError(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const auto& line : lines) {
        if (line.empty())
            continue;
        if (!joined.empty())
            joined += ": ";
        joined += line;
    }
    say("Error: " + joined);
}

Answer TerminalInteraction::onMessage(MessageKind kind, const std::string& text, Buttons buttons)
{
    switch (kind) {
    case MessageKind::Error:
        say("Error: " + text);
        break;
    case MessageKind::Warning:
        say("Warning: " + text);
        break;
    default:
        say(text);
        break;
    }
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::OkCancel:
        return m_defaultAnswer == Answer::Cancel || m_defaultAnswer == Answer::No ? Answer::Cancel : Answer::Ok;
    case Buttons::YesNo:
        return m_defaultAnswer == Answer::No || m_defaultAnswer == Answer::Cancel ? Answer::No : Answer::Yes;
    case Buttons::YesNoCancel:
        return m_defaultAnswer == Answer::Ok ? Answer::Yes : m_defaultAnswer;
    }
    return Answer::Ok;
}

namespace {
Interaction* g_interaction = nullptr;
}

TerminalInteraction& DefaultTerminalInteraction()
{
    static TerminalInteraction terminal;
    return terminal;
}

Interaction& CurrentInteraction()
{
    return g_interaction ? *g_interaction : DefaultTerminalInteraction();
}

void SetInteraction(Interaction* interaction)
{
    g_interaction = interaction;
}

void ShowError(const std::exception& error, const std::string& context)
{
    CurrentInteraction().error({error.what(), context});
}

void ShowErrorText(const std::string& message, const std::string& context)
{
    CurrentInteraction().error({message, context});
}

void ShowMessage(const std::string& text, MessageKind kind)
{
    CurrentInteraction().message(kind, text, Buttons::Ok);
}

Answer Ask(const std::string& text, Buttons buttons)
{
    return CurrentInteraction().message(MessageKind::Question, text, buttons);
}

void ProgressStart(int maximum)
{
    CurrentInteraction().progressStart(maximum);
}

void ProgressStep(const std::string& text)
{
    CurrentInteraction().progressStep(text);
}

void ProgressClose()
{
    CurrentInteraction().progressClose();
}

bool ProgressCancelled()
{
    return CurrentInteraction().progressCancelled();
}

} // namespace tvx::core
