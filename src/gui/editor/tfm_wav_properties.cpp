#include "gui/editor/tfm_wav_properties.h"

#include "gui/editor/dialog_instance.h"

#include "core/interaction.h"
#include "sound/ds_mixer.h"
#include "sound/my_media_player.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tvx::gui {

namespace {

// Often enough for the line to glide, seldom enough to cost nothing.
constexpr int PositionIntervalMs = 40;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

WaveformView::WaveformView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(200, 60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip("The sound's waveform; the line shows where it is playing");
}

void WaveformView::setWaveform(const sound::Waveform& wave)
{
    m_wave = wave;
    m_position = -1;
    update();
}

void WaveformView::setPosition(double milliseconds)
{
    if (milliseconds == m_position)
        return;
    m_position = milliseconds;
    update();
}

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(rect(), QColor(24, 28, 36));
    painter.setPen(QColor(70, 78, 92));
    painter.drawLine(area.left(), area.center().y(), area.right(), area.center().y());
    const std::size_t slices = m_wave.minimum.size();
    if (slices == 0 || area.width() <= 0) {
        painter.setPen(QColor(160, 160, 160));
        painter.drawText(area, Qt::AlignCenter, "No waveform");
        return;
    }
    const double middle = area.center().y();
    const double half = area.height() / 2.0;
    painter.setPen(QColor(90, 200, 140));
    // Each pixel column shows the loudest and quietest of the slices it covers.
    for (int x = 0; x < area.width(); ++x) {
        const std::size_t from = static_cast<std::size_t>(x) * slices / static_cast<std::size_t>(area.width());
        const std::size_t to =
            std::max(from + 1, static_cast<std::size_t>(x + 1) * slices / static_cast<std::size_t>(area.width()));
        float low = 0;
        float high = 0;
        for (std::size_t s = from; s < to && s < slices; ++s) {
            low = std::min(low, m_wave.minimum[s]);
            high = std::max(high, m_wave.maximum[s]);
        }
        const int top = static_cast<int>(std::lround(middle - high * half));
        const int bottom = static_cast<int>(std::lround(middle - low * half));
        painter.drawLine(area.left() + x, top, area.left() + x, bottom);
    }
    if (m_position >= 0 && m_wave.durationMs > 0) {
        const double share = std::clamp(m_position / m_wave.durationMs, 0.0, 1.0);
        const int x = area.left() + static_cast<int>(std::lround(share * (area.width() - 1)));
        painter.setPen(QPen(QColor(255, 210, 60), 2));
        painter.drawLine(x, area.top(), x, area.bottom());
    }
}

TfmWAVProperties::TfmWAVProperties(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmWAVProperties");
    setWindowTitle("WAV Playing Properties");

    lblWAVName = new QLabel(this);
    lblWAVName->setObjectName("lblWAVName");
    LblFileSize = new QLabel(this);
    LblFileSize->setObjectName("LblFileSize");
    lblBits = new QLabel(this);
    lblBits->setObjectName("lblBits");
    lblsample = new QLabel(this);
    lblsample->setObjectName("lblsample");
    lblEncoder = new QLabel(this);
    lblEncoder->setObjectName("lblEncoder");
    Wave = new WaveformView(this);
    Wave->setObjectName("Wave");

    auto* facts = new QFormLayout;
    facts->addRow("File:", lblWAVName);
    facts->addRow("Size:", LblFileSize);
    facts->addRow("Format:", lblBits);
    facts->addRow("Sample rate:", lblsample);
    facts->addRow("Convert to:", lblEncoder);

    PlayProp = new QGroupBox(" Playing Type ", this);
    PlayProp->setObjectName("PlayProp");
    auto* playLayout = new QVBoxLayout(PlayProp);
    const auto items = sound::WavPropertiesLogic::PlayPropItems();
    for (int i = 0; i < 3; ++i) {
        rbPlayProp[i] = new QRadioButton(items[static_cast<std::size_t>(i)], PlayProp);
        rbPlayProp[i]->setObjectName(QString("rbPlayProp%1").arg(i));
        playLayout->addWidget(rbPlayProp[i]);
    }

    const auto button = [this](const char* name, const char* caption, const char* hint) {
        auto* made = new QPushButton(caption, this);
        made->setObjectName(name);
        made->setToolTip(hint);
        return made;
    };
    btnCompress = button("btnCompress", "Compress Sound", "Convert the sound to the chosen PCM format");
    btnSelect = button("btnSelect", "Select Encoder", "Choose the rate, channels and bits to convert to");
    btnPlay = button("btnPlay", "&Play", "Listen to the sound (the converted one after a conversion)");
    btnOK = button("btnOK", "OK", "Keep the playing type and the converted sound");
    btnOK->setDefault(true);
    btnCancel = button("btnCancel", "&Cancel", "Change nothing");
    connect(btnCompress, &QPushButton::clicked, this, &TfmWAVProperties::compressClick);
    connect(btnSelect, &QPushButton::clicked, this, &TfmWAVProperties::selectClick);
    connect(btnPlay, &QPushButton::clicked, this, &TfmWAVProperties::playClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    m_positionTimer = new QTimer(this);
    m_positionTimer->setInterval(PositionIntervalMs);
    connect(m_positionTimer, &QTimer::timeout, this, &TfmWAVProperties::followPosition);

    auto* actions = new QVBoxLayout;
    actions->addWidget(btnSelect);
    actions->addWidget(btnCompress);
    actions->addWidget(btnPlay);
    actions->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(PlayProp, 1);
    middle->addLayout(actions);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(facts);
    layout->addWidget(Wave);
    layout->addLayout(middle);
    layout->addLayout(buttons);
}

TfmWAVProperties::~TfmWAVProperties()
{
    closeSound();
}

TfmWAVProperties& TfmWAVProperties::Instance()
{
    return DialogInstance<TfmWAVProperties>();
}

std::function<std::optional<sound::WaveFormat>(QWidget*, const sound::WaveFormat&)>& TfmWAVProperties::EncoderChooser()
{
    static std::function<std::optional<sound::WaveFormat>(QWidget*, const sound::WaveFormat&)> chooser = ChooseEncoder;
    return chooser;
}

void TfmWAVProperties::setSourceFileName(const QString& fileName)
{
    m_logic.SetSourceFileName(fileName.toStdString());
    lblWAVName->setText(QFileInfo(fileName).fileName());
    lblWAVName->setToolTip(fileName);
}

void TfmWAVProperties::setTargetFileName(const QString& fileName)
{
    m_logic.SetTargetFileName(fileName.toStdString());
}

void TfmWAVProperties::setPlayProp(int item)
{
    m_logic.SetPlayProp(item);
    if (item >= 0 && item < 3)
        rbPlayProp[item]->setChecked(true);
}

int TfmWAVProperties::playProp() const
{
    for (int i = 0; i < 3; ++i) {
        if (rbPlayProp[i]->isChecked())
            return i;
    }
    return m_logic.PlayProp();
}

bool TfmWAVProperties::prepare()
{
    try {
        m_logic.Load();
    } catch (const std::exception& error) {
        core::ShowError(error, "Error loading wav");
        return false;
    }
    showFacts();
    closeSound();
    m_player = std::make_unique<sound::TMyMediaPlayer>();
    return true;
}

bool TfmWAVProperties::execute()
{
    if (!prepare())
        return false;
    return exec() == QDialog::Accepted;
}

void TfmWAVProperties::showFacts()
{
    LblFileSize->setText(qs(m_logic.FileSizeText()));
    lblBits->setText(qs(m_logic.BitsText()));
    lblsample->setText(qs(m_logic.SampleText()));
    lblEncoder->setText(qs(sound::EncoderText(m_logic.Encoder())));
    Wave->setWaveform(m_logic.Wave());
}

void TfmWAVProperties::closeSound()
{
    m_positionTimer->stop();
    Wave->setPosition(-1);
    if (m_player) {
        try {
            m_player->Close();
        } catch (const std::exception&) {
            // Closing is best effort; the player is freed below or reused.
        }
    }
}

void TfmWAVProperties::compressClick()
{
    closeSound();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_logic.Compress();
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& error) {
        QApplication::restoreOverrideCursor();
        core::ShowError(error, "Error converting the sound");
        return;
    }
    showFacts();
}

void TfmWAVProperties::selectClick()
{
    const std::optional<sound::WaveFormat> chosen = EncoderChooser()(this, m_logic.Encoder());
    if (!chosen)
        return;
    try {
        m_logic.SetEncoder(*chosen);
    } catch (const std::exception& error) {
        core::ShowMessage(error.what(), core::MessageKind::Error);
    }
    lblEncoder->setText(qs(sound::EncoderText(m_logic.Encoder())));
}

void TfmWAVProperties::playClick()
{
    closeSound();
    if (!m_player)
        m_player = std::make_unique<sound::TMyMediaPlayer>();
    try {
        m_player->SetFileName(m_logic.PlayFile());
        m_player->Open();
        m_player->Play();
    } catch (const std::exception& error) {
        core::ShowError(error, "Error playing the sound");
        return;
    }
    m_positionTimer->start();
    followPosition();
}

void TfmWAVProperties::followPosition()
{
    sound::TDSMixerChannel* channel = m_player && m_player->Mixer().Count() > 0 ? m_player->Mixer().Items(0) : nullptr;
    if (channel == nullptr || !channel->Playing()) {
        m_positionTimer->stop();
        Wave->setPosition(-1);
        return;
    }
    Wave->setPosition(channel->StreamTimeMs());
}

void TfmWAVProperties::done(int result)
{
    closeSound();
    m_player.reset();
    m_logic.Close();
    QDialog::done(result);
}

std::optional<sound::WaveFormat> ChooseEncoder(QWidget* parent, const sound::WaveFormat& current)
{
    QDialog dialog(parent);
    dialog.setObjectName("fmSelectEncoder");
    dialog.setWindowTitle("Select Encoder");
    auto* rate = new QComboBox(&dialog);
    rate->setObjectName("CBRate");
    for (const std::uint32_t each : sound::EncoderChoices::Rates)
        rate->addItem(QString("%1 Hz").arg(each), each);
    rate->setCurrentIndex(std::max(0, rate->findData(current.samplesPerSec)));
    auto* channels = new QComboBox(&dialog);
    channels->setObjectName("CBChannels");
    channels->addItem("Mono", 1);
    channels->addItem("Stereo", 2);
    channels->setCurrentIndex(std::max(0, channels->findData(current.channels)));
    auto* bits = new QComboBox(&dialog);
    bits->setObjectName("CBBits");
    for (const std::uint16_t each : sound::EncoderChoices::Bits)
        bits->addItem(QString("%1 bits").arg(each), each);
    bits->setCurrentIndex(std::max(0, bits->findData(current.bitsPerSample)));
    auto* form = new QFormLayout;
    form->addRow("&Rate:", rate);
    form->addRow("C&hannels:", channels);
    form->addRow("&Bits:", bits);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("PCM format of the converted sound:", &dialog));
    layout->addLayout(form);
    layout->addWidget(box);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return sound::WaveFormat::Pcm(rate->currentData().toUInt(),
                                  static_cast<std::uint16_t>(channels->currentData().toUInt()),
                                  static_cast<std::uint16_t>(bits->currentData().toUInt()));
}

} // namespace tvx::gui
