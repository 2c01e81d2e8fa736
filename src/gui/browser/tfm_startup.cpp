#include "gui/browser/tfm_startup.h"

#include "core/settings.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx::gui {

namespace {
QPushButton* bigButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    // A push button does not wrap its text; a label inside it does.
    auto* label = new QLabel(text, button);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(button);
    layout->addWidget(label);
    button->setMinimumSize(380, 64);
    button->setAccessibleName(text);
    return button;
}
} // namespace

TfmStartup::TfmStartup(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmStartup");
    setWindowTitle("Tolvex");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel("Welcome to Tolvex", this);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.6);
    heading->setFont(font);
    layout->addWidget(heading);
    layout->addWidget(new QLabel("Please select your first activity in Tolvex Program", this));
    btnWizard = bigButton("Start making your first Screen Saver/Greeting Card/Flash with wizard.", this);
    btnWizard->setObjectName("btnWizard");
    btnBrowse = bigButton("View and browse your folder with Tolvex File Explorer, and click edit button for start "
                          "editing your picture.",
                          this);
    btnBrowse->setObjectName("btnBrowse");
    layout->addWidget(btnWizard);
    layout->addWidget(btnBrowse);
    CBNeverShow = new QCheckBox("Never show this dialog at startup", this);
    CBNeverShow->setObjectName("CBNeverShow");
    layout->addWidget(CBNeverShow);
    connect(btnWizard, &QPushButton::clicked, this, [this] {
        m_choice = Choice::Wizard;
        accept();
    });
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        m_choice = Choice::Browse;
        accept();
    });
}

bool TfmStartup::neverShowAgain() const
{
    return CBNeverShow->isChecked();
}

TfmStartup::Choice RunStartupDialog(QWidget* parent)
{
    if (core::GetInteger("ShowStartup", 1) != 1)
        return TfmStartup::Choice::None;
    TfmStartup dialog(parent);
    dialog.exec();
    if (dialog.neverShowAgain())
        core::SetInteger("ShowStartup", 0);
    return dialog.choice();
}

} // namespace tvx::gui
