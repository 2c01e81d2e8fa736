#include "gui/tools/tfm_gif_optimize.h"

#include "core/interaction.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

namespace tvx::gui {

namespace {

using Logic = tools::GifOptimizeDialogLogic;

QCheckBox* option(QWidget* parent, const char* name, const char* caption, const char* hint)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setToolTip(hint);
    box->setChecked(true);
    return box;
}

template <std::size_t N> QComboBox* list(QWidget* parent, const char* name, const std::array<const char*, N>& items)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const char* item : items)
        box->addItem(item);
    return box;
}

} // namespace

TfmGIFOptimize::TfmGIFOptimize(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmGIFOptimize");
    setWindowTitle("Optimize Form");

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName("Memo");
    Memo->setReadOnly(true);
    Memo->setMaximumHeight(60);
    Memo->setPlainText(QString("%1\n%2").arg(Logic::WelcomeLines[0], Logic::WelcomeLines[1]));

    CBTwoPass = option(this, "CBTwoPass", "Two-Pass Optimation",
                       "Try a second way of optimising an animation and keep the smaller file");
    CBColorMap = option(this, "CBColorMap", "Remove duplicate Color map", "Drop unused colours and repeated tables");
    CBCrop = option(this, "CBCrop", "Crop Image", "Each frame covers only what changes");
    CBCleanup = option(this, "CBCleanup", "Clean up duplicate pixel", "Pixels that do not change become transparent");
    CBMerge = option(this, "CBMerge", "Merge Frame", "Frames draw only over what the previous one showed");
    connect(CBTwoPass, &QCheckBox::toggled, this, [this](bool checked) {
        if (!checked)
            return;
        for (QCheckBox* box : {CBColorMap, CBCrop, CBCleanup, CBMerge})
            box->setChecked(true);
    });

    auto* dither = new QGroupBox(" Dither ", this);
    CBDither = list(dither, "CBDither", Logic::DitherItems);
    (new QVBoxLayout(dither))->addWidget(CBDither);
    auto* reduction = new QGroupBox(" Color Reduction ", this);
    CBReduction = list(reduction, "CBReduction", Logic::ReductionItems);
    reduction->setToolTip("Used by the two-pass optimisation");
    (new QVBoxLayout(reduction))->addWidget(CBReduction);
    edLossy = new QSpinBox(this);
    edLossy->setObjectName("edLossy");
    edLossy->setRange(0, 200);
    edLossy->setSpecialValueText("Off");
    edLossy->setToolTip("Lossy compression: how far (in colour levels) a changed pixel's colour may move to pack "
                        "smaller; Off keeps every pixel");

    PNResult = new QLabel(this);
    PNResult->setObjectName("PNResult");
    PNResult->setFrameShape(QFrame::Panel);
    PNResult->setFrameShadow(QFrame::Sunken);
    PNResult->setMinimumHeight(24);
    PNResult->setWordWrap(true);

    btnSave = new QPushButton("&Save", this);
    btnSave->setObjectName("btnSave");
    btnSave->setToolTip("Optimise and write the smaller GIF over the file");
    btnPreview = new QPushButton("Preview", this);
    btnPreview->setObjectName("btnPreview");
    btnPreview->setToolTip("Optimise and show the smaller GIF");
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnSave, &QPushButton::clicked, this, [this] { optimize(Logic::Action::Save); });
    connect(btnPreview, &QPushButton::clicked, this, [this] { optimize(Logic::Action::Preview); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* options = new QVBoxLayout;
    for (QCheckBox* box : {CBTwoPass, CBColorMap, CBCrop, CBCleanup, CBMerge})
        options->addWidget(box);
    auto* lossy = new QHBoxLayout;
    auto* lossyLabel = new QLabel("&Lossy", this);
    lossyLabel->setBuddy(edLossy);
    lossy->addWidget(lossyLabel);
    lossy->addWidget(edLossy);
    lossy->addStretch();
    options->addLayout(lossy);
    auto* lists = new QVBoxLayout;
    lists->addWidget(dither);
    lists->addWidget(reduction);
    lists->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addLayout(options);
    middle->addLayout(lists);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnPreview);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo);
    layout->addLayout(middle);
    layout->addWidget(PNResult);
    layout->addLayout(buttons);
}

std::function<void(QWidget*, const std::vector<std::uint8_t>&)>& TfmGIFOptimize::Previewer()
{
    static std::function<void(QWidget*, const std::vector<std::uint8_t>&)> previewer;
    return previewer;
}

bool TfmGIFOptimize::open(const QString& gifPath)
{
    m_saved = false;
    PNResult->clear();
    try {
        m_logic.Open(gifPath.toStdString());
    } catch (const std::exception& error) {
        core::ShowError(error, "Error loading file");
        return false;
    }
    PNResult->setText(QString::fromStdString(m_logic.ResultText()));
    return true;
}

bool TfmGIFOptimize::run(const QString& gifPath)
{
    if (!open(gifPath))
        return false;
    exec();
    return m_saved;
}

void TfmGIFOptimize::readChoices()
{
    m_logic.Choice.twoPass = CBTwoPass->isChecked();
    m_logic.Choice.colorMap = CBColorMap->isChecked();
    m_logic.Choice.crop = CBCrop->isChecked();
    m_logic.Choice.cleanup = CBCleanup->isChecked();
    m_logic.Choice.merge = CBMerge->isChecked();
    m_logic.Choice.lossy = edLossy->value();
    m_logic.SetDitherIndex(CBDither->currentIndex());
    m_logic.SetReductionIndex(CBReduction->currentIndex());
}

void TfmGIFOptimize::optimize(Logic::Action action)
{
    readChoices();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The optimiser runs on a thread of its own, so that the window stays drawn and Cancel can stop it;
    // the window only reads the counters it leaves.
    std::atomic<std::size_t> written{0};
    std::atomic<std::size_t> total{0};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    bool improved = false;
    QProgressDialog progress("Optimizing " + QString::fromStdString(m_logic.FileName()), "Cancel", 0, 100, this);
    progress.setObjectName("fmOptimizeProgress");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    std::thread worker([&] {
        improved = m_logic.Run(action, [&](std::size_t done, std::size_t all) {
            written = done;
            total = all;
            return !cancelled.load();
        });
        finished = true;
    });
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(30);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (progress.wasCanceled())
            cancelled = true;
        if (total > 0)
            progress.setValue(static_cast<int>(100 * written / total));
        if (finished)
            loop.quit();
    });
    poll.start();
    loop.exec();
    worker.join();
    progress.close();
    QApplication::restoreOverrideCursor();

    PNResult->setText(QString::fromStdString(m_logic.ResultText()));
    if (!improved)
        return;
    if (action == Logic::Action::Preview) {
        if (const auto& preview = Previewer())
            preview(this, m_logic.Result());
        return;
    }
    m_saved = true;
    accept();
}

void TfmGIFOptimize::done(int result)
{
    m_logic.Close();
    QDialog::done(result);
}

bool RunGifOptimizer(QWidget* parent, const QString& gifPath)
{
    static QPointer<TfmGIFOptimize> dialog;
    if (!dialog)
        dialog = new TfmGIFOptimize(parent);
    dialog->run(gifPath);
    // The listing is refreshed whatever happened: the sizes it shows may have changed.
    return true;
}

} // namespace tvx::gui
