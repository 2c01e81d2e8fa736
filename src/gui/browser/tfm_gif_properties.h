#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace tvx::gui {

class PlayerView;

// "Picture Properties": the size, folder and format of one picture file with a small preview.
class TfmGIFProperties : public QDialog {
    Q_OBJECT
public:
    static constexpr int FrameSize = 88;

    explicit TfmGIFProperties(QWidget* parent = nullptr);

    void setFileName(const QString& fileName) { m_fileName = fileName; }
    const QString& fileName() const { return m_fileName; }
    // Fills the dialog for the file and shows it modally. A BMP or JPEG that cannot be read throws the
    // picture reader's error before anything is shown.
    void enter();
    // The filling alone.
    void fill();

    QLabel* lblResolution = nullptr;
    QLabel* lblLocation = nullptr;
    QLabel* lblFormat = nullptr;
    // The 88 x 88 frame; the preview and its raised outline are drawn inside it.
    PlayerView* PreviewImage = nullptr;
    QPushButton* btnOK = nullptr;

private:
    QString m_fileName;
};

} // namespace tvx::gui
