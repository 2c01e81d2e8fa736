#include "gui/common/qt_interaction.h"

#include "gui/common/shared_dialogs.h"
#include "gui/common/ui_thread.h"

#include <QApplication>
#include <QMessageBox>

namespace tvx::gui {

QString DisplayText(const std::string& text)
{
    return QString::fromStdString(core::WithLineFeeds(text));
}

QtInteraction::QtInteraction() = default;
QtInteraction::~QtInteraction() = default;

void QtInteraction::createWarningDialog()
{
    if (!m_warning)
        m_warning = std::make_unique<TfmWarning>();
}

void QtInteraction::createProgressDialog()
{
    if (!m_progress)
        m_progress = std::make_unique<TfmProgress>();
}

void QtInteraction::createErrorDialog()
{
    if (!m_error)
        m_error = std::make_unique<TfmError>();
}

TfmWarning* QtInteraction::warningDialog()
{
    createWarningDialog();
    return m_warning.get();
}

TfmProgress* QtInteraction::progressDialog()
{
    createProgressDialog();
    return m_progress.get();
}

TfmError* QtInteraction::errorDialog()
{
    createErrorDialog();
    return m_error.get();
}

QString QtInteraction::caption() const
{
    if (!m_caption.isEmpty())
        return m_caption;
    const QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? QStringLiteral("Tolvex PRO") : title;
}

void QtInteraction::onProgressStart(int maximum)
{
    RunOnUiThread([&] { progressDialog()->start(maximum); });
}

void QtInteraction::onProgressStep(const std::string& text)
{
    RunOnUiThread([&] { progressDialog()->step(QString::fromStdString(text)); });
}

void QtInteraction::onProgressClose()
{
    RunOnUiThread([&] {
        if (m_progress)
            m_progress->close();
    });
}

core::WarningAnswer QtInteraction::onWarning(int /*number*/, const std::string& text)
{
    core::WarningAnswer answer;
    RunOnUiThread([&] {
        TfmWarning* dialog = warningDialog();
        answer.confirmed = dialog->run(DisplayText(text));
        answer.doNotShowAgain = answer.confirmed && dialog->doNotShowAgain();
    });
    return answer;
}

void QtInteraction::onError(const std::vector<std::string>& lines)
{
    RunOnUiThread([&] {
        QStringList memo;
        for (const auto& line : lines)
            memo << DisplayText(line);
        errorDialog()->run(memo);
    });
}

core::Answer QtInteraction::onMessage(core::MessageKind kind, const std::string& text, core::Buttons buttons)
{
    core::Answer answer = core::Answer::Ok;
    RunOnUiThread([&] {
        QMessageBox box;
        box.setWindowTitle(caption());
        box.setText(DisplayText(text));
        switch (kind) {
        case core::MessageKind::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case core::MessageKind::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case core::MessageKind::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case core::MessageKind::Question:
            box.setIcon(QMessageBox::Question);
            break;
        }
        switch (buttons) {
        case core::Buttons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Ok);
            break;
        case core::Buttons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case core::Buttons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
            break;
        case core::Buttons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        }
        switch (box.exec()) {
        case QMessageBox::Yes:
            answer = core::Answer::Yes;
            break;
        case QMessageBox::No:
            answer = core::Answer::No;
            break;
        case QMessageBox::Cancel:
            answer = core::Answer::Cancel;
            break;
        default:
            answer = core::Answer::Ok;
            break;
        }
    });
    return answer;
}

} // namespace tvx::gui
