#pragma once

#include "project/tvx_file.h"

#include <QAbstractListModel>
#include <QImage>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace tvx::gui {

// The frame strip's model: one cell per frame of the project, in frame order. A cell's thumbnail is drawn
// only when asked for (the rebuild draws the first ten and the last, scrolling draws what comes into view)
// and again only when its frame is marked Dirty, so a project of thousands of frames opens at once and a
// change to one frame redraws one thumbnail.
class FrameStripModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ThumbnailRole = Qt::UserRole + 1, // QImage, null while not drawn
        DelayRole,                        // QString
        SizeRole,                         // QString
        HasSoundRole,                     // bool
        DrawnRole,                        // bool
        ThumbnailRectRole,                // QRect in the cell
        SelectedRole,                     // bool
    };

    explicit FrameStripModel(QObject* parent = nullptr);

    // The project the cells mirror (not owned); null empties the strip.
    void setProject(const project::TTVXFile* project);
    // RebuildFrameStrip's cells: one empty cell per frame; thumbnails already drawn for a frame that is
    // not Dirty are kept, then the first ten and the last are drawn.
    void rebuild();
    // Mirrors a change of the frame list (inserted, removed or moved frames keep the other cells).
    void frameListChanged(const project::FrameListChange& change);
    // DrawThumbnail: draws the cell of the frame at index when the frame is Dirty or its cell was never
    // drawn; clears Dirty. True when it drew.
    bool drawThumbnail(int index);
    bool isDrawn(int index) const;
    // The frame changed: its cell is drawn again at once when it is in view, else when it comes into view.
    void frameChanged(int index, bool inView);
    // The cell that shows the selection frame, -1 for none.
    void setSelectedRow(int row);
    int selectedRow() const { return m_selectedRow; }
    // Draws every cell of the range that has not been drawn yet; returns how many it drew.
    int drawRange(int first, int last);
    // The number of thumbnails drawn since the model was made, for tests and the bench.
    quint64 drawCount() const { return m_drawCount; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;

    // The picture behind transparent pixels: an 83 x 83 checkerboard.
    static const QImage& Checkerboard();

private:
    struct Cell {
        project::FrameId id = project::FrameId::None;
        QImage thumbnail;
        QRect thumbnailRect;
        bool drawn = false;
    };
    Cell makeCell(int index) const;

    const project::TTVXFile* m_project = nullptr;
    std::vector<Cell> m_cells;
    quint64 m_drawCount = 0;
    int m_selectedRow = -1;
};

// Paints a cell: its panel and bevels, number, size and delay labels, the clock and sound marks, the
// thumbnail on the checkerboard and, on the selected cell, the blue selection frame.
class FrameStripDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The strip itself: one row of cells that scrolls sideways, drawing the cells a scroll brings into view
// (one beyond each edge). Pictures dropped on it from a file manager are handed on with the frame number
// they go after.
class FrameStrip : public QListView {
    Q_OBJECT
public:
    explicit FrameStrip(QWidget* parent = nullptr);

    FrameStripModel* stripModel() const { return m_model; }
    // The lazy-draw pass at the current scroll position (runs by itself when the strip scrolls or is
    // resized); returns how many cells it drew.
    int drawVisibleCells();
    int scrollPosition() const;
    void setScrollPosition(int position);
    // The cell that shows the selection frame, -1 for none. Does not signal.
    void setSelectedCell(int index);
    int selectedCell() const { return m_model->selectedRow(); }
    // Whether the cell lies in the range a lazy pass draws now.
    bool inView(int index) const;

    // The rectangle the cell occupies in the strip's viewport.
    QRect cellRect(int index) const;

signals:
    // A cell was clicked (or chosen with the keys).
    void cellClicked(int index);
    // Files dropped: they go after the frame with number insertAfter (0: before the first).
    void filesDropped(const QStringList& files, int insertAfter);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList droppedPictures(const QMimeData* mime) const;

    FrameStripModel* m_model = nullptr;
    int m_lastScroll = -1;
};

} // namespace tvx::gui
