#include "gui/editor/frame_strip.h"

#include "gui/common/bitmap_image.h"
#include "gui/common/theme_icons.h"
#include "project/editor/frame_strip_layout.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>

#include <unordered_map>

namespace tvx::gui {

namespace layout = project::editor;

namespace {

constexpr int SelectedRole = FrameStripModel::SelectedRole;
// The strip's height: a cell, its top margin and the same below it.
constexpr int RowHeight = layout::CellHeight + 2 * layout::CellTop;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

bool isPicturePath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "bmp" || suffix == "jpg" || suffix == "gif";
}

const QIcon& soundIcon()
{
    static const QIcon icon = ThemeIcon("audio-x-generic", QStringLiteral("\u266A"), QColor(200, 60, 140));
    return icon;
}

const QIcon& clockIcon()
{
    static const QIcon icon = ThemeIcon("appointment-soon", QStringLiteral("\u25F7"), QColor(90, 120, 170));
    return icon;
}

} // namespace

// --- FrameStripModel ---

FrameStripModel::FrameStripModel(QObject* parent) : QAbstractListModel(parent) {}

const QImage& FrameStripModel::Checkerboard()
{
    static const QImage board = [] {
        constexpr int Size = 83;
        constexpr int Square = 6;
        QImage image(Size, Size, QImage::Format_RGB32);
        for (int y = 0; y < Size; ++y) {
            for (int x = 0; x < Size; ++x) {
                const bool dark = ((x / Square) + (y / Square)) % 2 != 0;
                image.setPixel(x, y, dark ? qRgb(204, 204, 204) : qRgb(255, 255, 255));
            }
        }
        return image;
    }();
    return board;
}

void FrameStripModel::setProject(const project::TTVXFile* project)
{
    m_project = project;
    rebuild();
}

FrameStripModel::Cell FrameStripModel::makeCell(int index) const
{
    Cell cell;
    if (const project::TTVXImage* frame = m_project ? m_project->Images(index) : nullptr)
        cell.id = frame->Id;
    return cell;
}

void FrameStripModel::rebuild()
{
    beginResetModel();
    m_selectedRow = -1;
    // A frame's thumbnail survives the rebuild while the frame has not changed since it was drawn.
    std::unordered_map<std::uint64_t, Cell> kept;
    for (Cell& cell : m_cells) {
        if (cell.drawn)
            kept.emplace(static_cast<std::uint64_t>(cell.id), std::move(cell));
    }
    m_cells.clear();
    const int count = m_project ? m_project->Count() : 0;
    m_cells.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Cell cell = makeCell(i);
        const project::TTVXImage* frame = m_project->Images(i);
        const auto found = kept.find(static_cast<std::uint64_t>(cell.id));
        if (found != kept.end() && frame->Dirty == 0)
            cell = std::move(found->second);
        m_cells.push_back(std::move(cell));
    }
    endResetModel();
    for (const int index : layout::CellsDrawnOnRebuild(count))
        drawThumbnail(index);
}

void FrameStripModel::frameListChanged(const project::FrameListChange& change)
{
    using Kind = project::FrameListChange::Kind;
    const int count = m_project ? m_project->Count() : 0;
    switch (change.kind) {
    case Kind::Reset:
        rebuild();
        return;
    case Kind::Inserted: {
        const int at = std::clamp(change.index, 0, static_cast<int>(m_cells.size()));
        beginInsertRows({}, at, at + change.count - 1);
        for (int i = 0; i < change.count; ++i)
            m_cells.insert(m_cells.begin() + at + i, makeCell(at + i));
        endInsertRows();
        break;
    }
    case Kind::Removed: {
        const int at = change.index;
        const int last = std::min(at + change.count, static_cast<int>(m_cells.size())) - 1;
        if (at < 0 || last < at)
            break;
        beginRemoveRows({}, at, last);
        m_cells.erase(m_cells.begin() + at, m_cells.begin() + last + 1);
        endRemoveRows();
        break;
    }
    case Kind::Moved: {
        const int from = change.index;
        const int to = change.to;
        if (from == to || from < 0 || to < 0 || from >= static_cast<int>(m_cells.size()) ||
            to >= static_cast<int>(m_cells.size()))
            break;
        // Qt names the row the moved one goes before, counted before the move.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        Cell cell = std::move(m_cells[static_cast<std::size_t>(from)]);
        m_cells.erase(m_cells.begin() + from);
        m_cells.insert(m_cells.begin() + to, std::move(cell));
        endMoveRows();
        break;
    }
    }
    // Numbers follow the positions: the cells after the change are renumbered.
    if (count > 0 && !m_cells.empty()) {
        const int from = std::clamp(std::min(change.index, change.kind == Kind::Moved ? change.to : change.index), 0,
                                    static_cast<int>(m_cells.size()) - 1);
        emit dataChanged(index(from), index(static_cast<int>(m_cells.size()) - 1));
    }
}

bool FrameStripModel::drawThumbnail(int row)
{
    project::TTVXImage* frame = m_project ? m_project->Images(row) : nullptr;
    if (frame == nullptr || row >= static_cast<int>(m_cells.size()))
        return false;
    Cell& cell = m_cells[static_cast<std::size_t>(row)];
    if (frame->Dirty == 0 && cell.drawn && cell.id == frame->Id)
        return false;
    frame->Dirty = 0;
    cell.id = frame->Id;
    const auto geometry = layout::ThumbnailGeometryFor(frame->Bitmap.width(), frame->Bitmap.height());
    cell.thumbnailRect = QRect(geometry.left, geometry.top, geometry.width, geometry.height);
    cell.thumbnail = QImage();
    if (geometry.width > 0 && geometry.height > 0) {
        const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
        QImage thumbnail(QSize(geometry.width, geometry.height) * ratio, QImage::Format_ARGB32_Premultiplied);
        thumbnail.setDevicePixelRatio(ratio);
        QPainter painter(&thumbnail);
        painter.drawImage(QPointF(0, 0), Checkerboard());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Transparent pixels show the checkerboard.
        const image::Bitmap picture = project::TransparentPicture(*frame);
        painter.drawImage(QRectF(0, 0, geometry.width, geometry.height), WrapBitmap(picture));
        painter.end();
        cell.thumbnail = std::move(thumbnail);
    }
    cell.drawn = true;
    ++m_drawCount;
    emit dataChanged(index(row), index(row));
    return true;
}

void FrameStripModel::frameChanged(int row, bool inView)
{
    if (row < 0 || row >= static_cast<int>(m_cells.size()))
        return;
    if (inView) {
        drawThumbnail(row);
        return;
    }
    Cell& cell = m_cells[static_cast<std::size_t>(row)];
    cell.drawn = false;
    cell.thumbnail = QImage();
    emit dataChanged(index(row), index(row));
}

void FrameStripModel::setSelectedRow(int row)
{
    const int old = m_selectedRow;
    m_selectedRow = row;
    for (const int each : {old, row}) {
        if (each >= 0 && each < static_cast<int>(m_cells.size()))
            emit dataChanged(index(each), index(each));
    }
}

bool FrameStripModel::isDrawn(int row) const
{
    return row >= 0 && row < static_cast<int>(m_cells.size()) && m_cells[static_cast<std::size_t>(row)].drawn;
}

int FrameStripModel::drawRange(int first, int last)
{
    int drawn = 0;
    for (int row = std::max(first, 0); row <= last && row < static_cast<int>(m_cells.size()); ++row) {
        if (!isDrawn(row) && drawThumbnail(row))
            ++drawn;
    }
    return drawn;
}

int FrameStripModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_cells.size());
}

QVariant FrameStripModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= static_cast<int>(m_cells.size()))
        return {};
    const Cell& cell = m_cells[static_cast<std::size_t>(row)];
    const project::TTVXImage* frame = m_project ? m_project->Images(row) : nullptr;
    switch (role) {
    case Qt::DisplayRole:
        return qs(layout::NumberLabel(row));
    case SelectedRole:
        return row == m_selectedRow;
    case Qt::ToolTipRole:
        return frame ? QString::fromStdString(frame->Text) : QString();
    case ThumbnailRole:
        return cell.thumbnail;
    case ThumbnailRectRole:
        return cell.thumbnailRect;
    case DrawnRole:
        return cell.drawn;
    case DelayRole:
        return frame && cell.drawn ? qs(layout::DelayLabel(*frame)) : QString();
    case SizeRole:
        return frame && cell.drawn ? qs(layout::SizeLabel(*frame)) : QString();
    case HasSoundRole:
        return frame != nullptr && cell.drawn && !frame->Sounds.empty();
    default:
        return {};
    }
}

Qt::ItemFlags FrameStripModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsDropEnabled;
}

Qt::DropActions FrameStripModel::supportedDropActions() const
{
    return Qt::CopyAction;
}

QStringList FrameStripModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

// --- FrameStripDelegate ---

QSize FrameStripDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {layout::CellPitch, RowHeight};
}

void FrameStripDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const QRect panel(option.rect.left() + 1, option.rect.top() + layout::CellTop, layout::CellWidth,
                      layout::CellHeight);
    const QPalette& palette = option.palette;
    painter->fillRect(panel, palette.color(QPalette::Button));
    painter->setPen(palette.color(QPalette::Light));
    painter->drawLine(panel.topLeft(), panel.topRight());
    painter->drawLine(panel.topLeft(), panel.bottomLeft());
    painter->setPen(palette.color(QPalette::Dark));
    painter->drawLine(panel.bottomLeft(), panel.bottomRight());
    painter->drawLine(panel.topRight(), panel.bottomRight());

    const auto at = [&](int left, int top, int width, int height) {
        return QRect(panel.left() + left, panel.top() + top, width, height);
    };
    // The two bevels that hold the labels.
    const QRect topBevel = at(3, 3, layout::CellWidth - 6, 15);
    const QRect bottomBevel = at(3, layout::CellHeight - 22, layout::CellWidth - 6, 19);
    painter->setPen(palette.color(QPalette::Mid));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(topBevel.adjusted(0, 0, -1, -1));
    painter->drawRect(bottomBevel.adjusted(0, 0, -1, -1));

    QFont font = option.font;
    font.setPixelSize(10);
    painter->setFont(font);
    painter->setPen(palette.color(QPalette::ButtonText));
    painter->drawText(at(5, 4, 20, 13), Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    painter->drawText(at(layout::CellWidth - 72, 4, 67, 13), Qt::AlignRight | Qt::AlignVCenter,
                      index.data(FrameStripModel::SizeRole).toString());
    clockIcon().paint(painter, at(4, layout::CellHeight - 20, 16, 16));
    painter->drawText(at(21, layout::CellHeight - 20, 34, 16), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(FrameStripModel::DelayRole).toString());
    if (index.data(FrameStripModel::HasSoundRole).toBool())
        soundIcon().paint(painter, at(layout::CellWidth - 22, layout::CellHeight - 21, 16, 16));

    if (index.data(FrameStripModel::DrawnRole).toBool()) {
        const QRect image = index.data(FrameStripModel::ThumbnailRectRole).toRect().translated(panel.topLeft());
        painter->setPen(palette.color(QPalette::Shadow));
        painter->drawRect(image.adjusted(-1, -1, 0, 0));
        painter->drawImage(image.topLeft(), index.data(FrameStripModel::ThumbnailRole).value<QImage>());
        if (index.data(SelectedRole).toBool()) {
            QPen pen(QColor(0, 0, 255), 2);
            pen.setJoinStyle(Qt::MiterJoin);
            painter->setPen(pen);
            painter->drawRect(QRectF(image.adjusted(-3, -3, 3, 3)).adjusted(1, 1, -1, -1));
        }
    } else if (index.data(SelectedRole).toBool()) {
        painter->setPen(QPen(QColor(0, 0, 255), 2));
        painter->drawRect(panel.adjusted(2, 2, -2, -2));
    }
    painter->restore();
}

// --- FrameStrip ---

FrameStrip::FrameStrip(QWidget* parent) : QListView(parent)
{
    setObjectName("FrameStrip");
    m_model = new FrameStripModel(this);
    setModel(m_model);
    setItemDelegate(new FrameStripDelegate(this));
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setUniformItemSizes(true);
    setSpacing(0);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setFixedHeight(RowHeight + horizontalScrollBar()->sizeHint().height() + 2 * frameWidth());
    horizontalScrollBar()->setSingleStep(layout::CellPitch / 4);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { drawVisibleCells(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_lastScroll = -1; });
}

int FrameStrip::scrollPosition() const
{
    return horizontalScrollBar()->value();
}

void FrameStrip::setScrollPosition(int position)
{
    horizontalScrollBar()->setValue(position);
}

int FrameStrip::drawVisibleCells()
{
    const int position = scrollPosition();
    if (position == m_lastScroll)
        return 0;
    const auto range = layout::LazyDrawRange(position, viewport()->width(), m_model->rowCount());
    m_lastScroll = position;
    return m_model->drawRange(range.first, range.last);
}

void FrameStrip::setSelectedCell(int index)
{
    m_model->setSelectedRow(index);
    if (index >= 0 && index < m_model->rowCount())
        scrollTo(m_model->index(index));
}

bool FrameStrip::inView(int index) const
{
    const auto range = layout::LazyDrawRange(scrollPosition(), viewport()->width(), m_model->rowCount());
    return index >= range.first && index <= range.last;
}

QRect FrameStrip::cellRect(int index) const
{
    return visualRect(m_model->index(index));
}

void FrameStrip::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // A wider strip shows more cells: draw them.
    m_lastScroll = -1;
    drawVisibleCells();
}

void FrameStrip::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    QListView::mousePressEvent(event);
    if (index.isValid() && event->button() != Qt::MiddleButton)
        emit cellClicked(index.row());
}

void FrameStrip::keyPressEvent(QKeyEvent* event)
{
    const int count = m_model->rowCount();
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        target = selectedCell() - 1;
        break;
    case Qt::Key_Right:
        target = selectedCell() + 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = count - 1;
        break;
    default:
        QListView::keyPressEvent(event);
        return;
    }
    if (target >= 0 && target < count)
        emit cellClicked(target);
    event->accept();
}

QStringList FrameStrip::droppedPictures(const QMimeData* mime) const
{
    QStringList files;
    if (mime == nullptr || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && isPicturePath(path) && QFileInfo(path).isFile())
            files << path;
    }
    return files;
}

void FrameStrip::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedPictures(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FrameStrip::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedPictures(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FrameStrip::dropEvent(QDropEvent* event)
{
    const QStringList files = droppedPictures(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Dropped on the left half of a cell, the pictures go before that frame; on the right half, after it;
    // past the last cell, at the end.
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    int insertAfter = m_model->rowCount();
    if (index.isValid()) {
        const QRect rect = visualRect(index);
        insertAfter = at.x() < rect.center().x() ? index.row() : index.row() + 1;
    }
    emit filesDropped(files, insertAfter);
}

} // namespace tvx::gui
