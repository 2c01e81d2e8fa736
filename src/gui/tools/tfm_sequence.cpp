#include "gui/tools/tfm_sequence.h"
#include "gui/common/theme_icons.h"

#include "gui/tools/choose_folder.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tvx::gui {

TfmSequence::TfmSequence(QWidget* parent)
    : QDialog(parent), m_logic([this](const std::string& start) {
          return ChooseFolder(this, QString::fromStdString(start)).toStdString();
      })
{
    setObjectName("fmSequence");
    setWindowTitle("Frame Sequence Save");
    auto* layout = new QVBoxLayout(this);

    auto* folderRow = new QHBoxLayout;
    auto* label = new QLabel("Target Folder", this);
    edDir = new QLineEdit(this);
    edDir->setObjectName("edDir");
    edDir->setReadOnly(true);
    edDir->setMinimumWidth(320);
    label->setBuddy(edDir);
    btnDir = new QToolButton(this);
    btnDir->setObjectName("btnDir");
    btnDir->setIcon(ThemeIcon("folder-open", "…", QColor(0xe0, 0xa0, 0x30)));
    btnDir->setText("...");
    btnDir->setToolTip("Select A Folder:");
    folderRow->addWidget(label);
    folderRow->addWidget(edDir, 1);
    folderRow->addWidget(btnDir);
    layout->addLayout(folderRow);

    cbtrailing = new QCheckBox("Zero trailing file name", this);
    cbtrailing->setObjectName("cbtrailing");
    layout->addWidget(cbtrailing);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName("Memo");
    Memo->setReadOnly(true);
    Memo->setPlainText("This tool will help you to split your GIF frame into single BMP files. \n"
                       "If you activate the Zero traingling file the output file will named\n"
                       "like this XXXX0001.BMP where XXXX is your name of your GIF");
    Memo->setFixedHeight(Memo->fontMetrics().lineSpacing() * 4 + 12);
    layout->addWidget(Memo);

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    btnOK->setObjectName("btnOK");
    btnCancel->setObjectName("btnCancel");
    btnOK->setDefault(true);
    layout->addWidget(buttons);

    connect(btnDir, &QToolButton::clicked, this, [this] {
        m_logic.SetFolder(edDir->text().toStdString());
        m_logic.Browse();
        edDir->setText(QString::fromStdString(m_logic.Folder()));
    });
    connect(btnOK, &QPushButton::clicked, this, &TfmSequence::ok);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfmSequence::run(const QString& gifPath)
{
    m_logic.Show(gifPath.toStdString());
    edDir->setText(QString::fromStdString(m_logic.Folder()));
    return exec() == QDialog::Accepted;
}

void TfmSequence::ok()
{
    m_logic.SetFolder(edDir->text().toStdString());
    m_logic.Ok(cbtrailing->isChecked() ? tools::TrailingZeros::On : tools::TrailingZeros::Off);
    edDir->setText(QString::fromStdString(m_logic.Folder()));
    accept();
}

bool RunFrameSplitter(QWidget* parent, const QString& gifPath)
{
    static QPointer<TfmSequence> dialog;
    if (!dialog)
        dialog = new TfmSequence(parent);
    return dialog->run(gifPath);
}

} // namespace tvx::gui
