#pragma once

#include "sound/wav_properties_logic.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

namespace tvx::sound {
class TMyMediaPlayer;
}

namespace tvx::gui {

// A sound drawn as its waveform, with the play position as a line moving over it.
class WaveformView : public QWidget {
    Q_OBJECT
public:
    explicit WaveformView(QWidget* parent = nullptr);
    void setWaveform(const sound::Waveform& wave);
    // The play position in milliseconds; below 0 draws none.
    void setPosition(double milliseconds);
    double position() const { return m_position; }
    const sound::Waveform& waveform() const { return m_wave; }
    QSize sizeHint() const override { return {360, 90}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    sound::Waveform m_wave;
    double m_position = -1;
};

// "WAV Playing Properties": the file's facts and waveform, how it plays, its conversion to another PCM
// format, and listening to it. Made once by the editor and reused.
class TfmWAVProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfmWAVProperties(QWidget* parent = nullptr);
    ~TfmWAVProperties() override;

    static TfmWAVProperties& Instance();

    void setSourceFileName(const QString& fileName);
    void setTargetFileName(const QString& fileName);
    void setPlayProp(int item);
    int playProp() const;
    const std::vector<std::uint8_t>& converted() const { return m_logic.Converted(); }
    const sound::WavPropertiesLogic& logic() const { return m_logic; }

    // Loads the source and shows the dialog modally; true when closed with "OK". A source that cannot be
    // loaded says "Error loading wav" and the dialog is not shown.
    bool execute();
    // Execute's preparation without the modal loop; false when the source could not be loaded (said).
    bool prepare();

    void compressClick();
    void selectClick();
    void playClick();
    // The play position follows the sound (the timer's tick).
    void followPosition();

    // Where "Select Encoder" gets its choice; tests put their own. Nothing when cancelled.
    static std::function<std::optional<sound::WaveFormat>(QWidget* parent, const sound::WaveFormat& current)>&
    EncoderChooser();

    QLabel* lblWAVName = nullptr;
    QLabel* LblFileSize = nullptr;
    QLabel* lblBits = nullptr;
    QLabel* lblsample = nullptr;
    QLabel* lblEncoder = nullptr;
    WaveformView* Wave = nullptr;
    QGroupBox* PlayProp = nullptr;
    QRadioButton* rbPlayProp[3] = {nullptr, nullptr, nullptr};
    QPushButton* btnCompress = nullptr;
    QPushButton* btnSelect = nullptr;
    QPushButton* btnPlay = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void done(int result) override;

private:
    void showFacts();
    void closeSound();

    sound::WavPropertiesLogic m_logic;
    std::unique_ptr<sound::TMyMediaPlayer> m_player;
    QTimer* m_positionTimer = nullptr;
};

// "Select Encoder"'s window: a rate, mono or stereo, and 8 or 16 bits.
std::optional<sound::WaveFormat> ChooseEncoder(QWidget* parent, const sound::WaveFormat& current);

} // namespace tvx::gui
