#include "gui/common/shared_dialogs.h"

#include "core/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tvx::gui {

namespace {

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    label->setFont(font);
    return label;
}

void centreOnScreen(QWidget* widget)
{
    const QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    widget->adjustSize();
    QRect frame = widget->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    widget->move(frame.topLeft());
}

} // namespace

QHBoxLayout* OkCancelRow(QWidget* dialog, QPushButton*& ok, QPushButton*& cancel)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok = new QPushButton("&OK", dialog);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    cancel = new QPushButton("&Cancel", dialog);
    cancel->setObjectName("btnCancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

QString SupportAddress()
{
    const std::string address = core::ReadSettingSimple(SupportAddressSetting, DefaultSupportAddress);
    return QString::fromStdString(address.empty() ? std::string(DefaultSupportAddress) : address);
}

TfmProgress::TfmProgress(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName("fmProgress");
    setModal(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Without a window frame the dialog needs an edge of its own to stand out from what is behind it.
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    outer->addWidget(panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 12, 16, 12);
    lbProgress = new QLabel(panel);
    lbProgress->setObjectName("lbProgress");
    lbProgress->setAlignment(Qt::AlignCenter);
    lbProgress->setMinimumWidth(320);
    PB = new QProgressBar(panel);
    PB->setObjectName("PB");
    PB->setTextVisible(false);
    layout->addWidget(lbProgress);
    layout->addWidget(PB);
}

void TfmProgress::start(int maximum)
{
    lbProgress->clear();
    // The bar has always counted in 16 bits; a larger count is clamped rather than wrapped.
    PB->setRange(0, std::clamp(maximum, 0, 65535));
    PB->setValue(0);
    centreOnScreen(this);
    show();
    raise();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfmProgress::step(const QString& text)
{
    lbProgress->setText(text);
    if (PB->value() < PB->maximum())
        PB->setValue(PB->value() + 1);
    lbProgress->repaint();
    PB->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfmProgress::close()
{
    hide();
}

TfmWarning::TfmWarning(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmWarning");
    setWindowTitle("Warning");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading("WARNING", this));
    Info = new QPlainTextEdit(this);
    Info->setObjectName("Info");
    Info->setReadOnly(true);
    Info->setMinimumSize(360, 90);
    Info->setMaximumHeight(120);
    layout->addWidget(Info);
    CBDoNotShow = new QCheckBox("Do not show this warning again", this);
    CBDoNotShow->setObjectName("CBDoNotShow");
    layout->addWidget(CBDoNotShow);
    layout->addLayout(OkCancelRow(this, btnOK, btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfmWarning::run(const QString& text)
{
    Info->clear();
    CBDoNotShow->setChecked(false);
    Info->setPlainText(text);
    centreOnScreen(this);
    return exec() == QDialog::Accepted;
}

bool TfmWarning::doNotShowAgain() const
{
    return CBDoNotShow->isChecked();
}

TfmError::TfmError(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmError");
    setWindowTitle("Error");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading("Application Error", this));
    lblInfo = new QLabel(this);
    lblInfo->setObjectName("lblInfo");
    lblInfo->setWordWrap(true);
    layout->addWidget(lblInfo);
    Bugs = new QPlainTextEdit(this);
    Bugs->setObjectName("Bugs");
    Bugs->setReadOnly(true);
    Bugs->setMinimumSize(380, 90);
    Bugs->setMaximumHeight(160);
    layout->addWidget(Bugs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton("&OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TfmError::run(const QStringList& lines)
{
    // Read each time: the address is a setting and may change while the program runs.
    lblInfo->setText(QString("An unexpected error occurred. Please report this problem to our customer "
                             "service at %1, with the text below.")
                         .arg(SupportAddress()));
    Bugs->setPlainText(lines.join('\n'));
    centreOnScreen(this);
    exec();
}

} // namespace tvx::gui
