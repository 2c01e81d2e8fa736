#include "gui/editor/tfm_build_gif.h"

#include "gui/common/shared_dialogs.h"
#include "gui/editor/dialog_instance.h"

#include "project/tvx_file.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx::gui {

namespace {

template <std::size_t N> void fill(QComboBox* list, const std::array<const char*, N>& items)
{
    for (const char* item : items)
        list->addItem(item);
}

QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(tools::BuildGifDialogLogic::NotAvailable, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(90);
    return label;
}

} // namespace

TfmBuildGIF::TfmBuildGIF(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmBuildGIF");
    setWindowTitle("Export to GIF");

    auto* speed = new QGroupBox(" Download Speed ", this);
    speed->setObjectName("GBDownloadSpeed");
    lblOrgSize = valueLabel(speed, "lblOrgSize");
    lblDownloadtime1 = valueLabel(speed, "lblDownloadtime1");
    lblCompressedSize = valueLabel(speed, "lblCompressedSize");
    lblDownloadtime2 = valueLabel(speed, "lblDownloadtime2");
    auto* grid = new QGridLayout(speed);
    grid->addWidget(new QLabel("Original file size:", speed), 0, 0);
    grid->addWidget(lblOrgSize, 0, 1);
    grid->addWidget(new QLabel("Download time:", speed), 1, 0);
    grid->addWidget(lblDownloadtime1, 1, 1);
    grid->addWidget(new QLabel("Second(s)", speed), 1, 2);
    grid->addWidget(new QLabel("Compressed Size:", speed), 2, 0);
    grid->addWidget(lblCompressedSize, 2, 1);
    grid->addWidget(new QLabel("Download Time:", speed), 3, 0);
    grid->addWidget(lblDownloadtime2, 3, 1);
    grid->addWidget(new QLabel("Second(s)", speed), 3, 2);

    CBModemSpeed = new QComboBox(this);
    CBModemSpeed->setObjectName("CBModemSpeed");
    fill(CBModemSpeed, tools::BuildGifDialogLogic::ModemSpeedItems);
    CBColors = new QComboBox(this);
    CBColors->setObjectName("CBColors");
    fill(CBColors, tools::BuildGifDialogLogic::ColorItems);
    CBOptimize = new QComboBox(this);
    CBOptimize->setObjectName("CBOptimize");
    fill(CBOptimize, tools::BuildGifDialogLogic::OptimizeItems);
    btnOptimize = new QPushButton("Preview Optimize", this);
    btnOptimize->setObjectName("btnOptimize");
    btnOptimize->setToolTip("Build with the chosen level and colours and show the size");
    CBYes = new QCheckBox("Yes", this);
    CBYes->setObjectName("CBYes");
    CBYes->setToolTip("Carry the sounds, effects and window options in the GIF");

    connect(CBModemSpeed, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling)
            return;
        m_logic.SelectModemSpeed(index);
        showLabels();
    });
    connect(CBOptimize, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling)
            return;
        m_logic.SelectOptimizeLevel(index);
        btnOptimize->setEnabled(m_logic.PreviewOptimizeEnabled());
    });
    connect(CBColors, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling)
            m_logic.SelectColors(index);
    });
    connect(CBYes, &QCheckBox::toggled, this, [this](bool checked) {
        if (!m_filling)
            m_logic.SetIncludeExtension(checked);
    });
    connect(btnOptimize, &QPushButton::clicked, this, &TfmBuildGIF::previewOptimizeClick);

    auto* choices = new QGridLayout;
    choices->addWidget(new QLabel("Modem Speed", this), 0, 0);
    choices->addWidget(CBModemSpeed, 0, 1);
    choices->addWidget(new QLabel("Maximum Color", this), 1, 0);
    choices->addWidget(CBColors, 1, 1);
    choices->addWidget(new QLabel("Optimize Level", this), 2, 0);
    choices->addWidget(CBOptimize, 2, 1);
    choices->addWidget(btnOptimize, 2, 2);
    choices->addWidget(new QLabel("Include Tolvex Extension", this), 3, 0);
    choices->addWidget(CBYes, 3, 1);

    QHBoxLayout* buttons = OkCancelRow(this, btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &TfmBuildGIF::okClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(speed);
    layout->addLayout(choices);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TfmBuildGIF& TfmBuildGIF::Instance()
{
    return DialogInstance<TfmBuildGIF>();
}

void TfmBuildGIF::prepare(project::TTVXFile& project)
{
    const bool offered = tools::BuildGifDialogLogic::ExtensionOffered(project);
    m_filling = true;
    CBYes->setEnabled(offered);
    CBYes->setChecked(offered);
    m_filling = false;
    btnOptimize->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_logic.Prepare(project, offered);
    QApplication::restoreOverrideCursor();
    m_filling = true;
    CBModemSpeed->setCurrentIndex(m_logic.ModemSpeedIndex());
    CBOptimize->setCurrentIndex(m_logic.OptimizeIndex());
    CBColors->setCurrentIndex(m_logic.ColorsIndex());
    m_filling = false;
    showLabels();
}

bool TfmBuildGIF::run(project::TTVXFile& project)
{
    prepare(project);
    return exec() == QDialog::Accepted;
}

void TfmBuildGIF::showLabels()
{
    lblOrgSize->setText(QString::fromStdString(m_logic.OrgSizeText()));
    lblDownloadtime1->setText(QString::fromStdString(m_logic.DownloadTime1Text()));
    lblCompressedSize->setText(QString::fromStdString(m_logic.CompressedSizeText()));
    lblDownloadtime2->setText(QString::fromStdString(m_logic.DownloadTime2Text()));
}

void TfmBuildGIF::previewOptimizeClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_logic.PreviewOptimize();
    QApplication::restoreOverrideCursor();
    showLabels();
}

void TfmBuildGIF::okClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_logic.Ok();
    QApplication::restoreOverrideCursor();
    accept();
}

} // namespace tvx::gui
