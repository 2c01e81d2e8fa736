#include "gui/browser/file_grid_model.h"

#include "gui/common/theme_icons.h"

#include <QBrush>

namespace tvx::gui {

FileGridModel::FileGridModel(QObject* parent) : QAbstractTableModel(parent)
{
    m_list.Filter = BrowserFilter;
}

void FileGridModel::Load(const std::string& folder)
{
    beginResetModel();
    m_items.clear();
    m_facts.clear();
    m_fileCount = 0;
    m_totalSize = 0;
    try {
        m_list.Load(folder);
    } catch (...) {
        endResetModel();
        throw;
    }
    m_items = m_list.Items();
    m_facts.resize(m_items.size());
    m_fileCount = m_list.FileCount;
    m_totalSize = m_list.TotalSize;
    endResetModel();
}

void FileGridModel::Clear()
{
    beginResetModel();
    m_items.clear();
    m_facts.clear();
    m_fileCount = 0;
    m_totalSize = 0;
    endResetModel();
}

const core::TFileListItem* FileGridModel::Item(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_items.size()))
        return nullptr;
    return &m_items[static_cast<std::size_t>(row)];
}

void FileGridModel::SetAuthor(int row, const std::string& author)
{
    if (!Item(row))
        return;
    m_facts[static_cast<std::size_t>(row)].author = author;
    // The icon follows the Author cell.
    emit dataChanged(index(row, NameColumn), index(row, AuthorColumn));
}

void FileGridModel::SetDimension(int row, const std::string& dimension)
{
    if (!Item(row))
        return;
    m_facts[static_cast<std::size_t>(row)].dimension = dimension;
    emit dataChanged(index(row, DimensionColumn), index(row, DimensionColumn));
}

std::string FileGridModel::Author(int row) const
{
    return Item(row) ? m_facts[static_cast<std::size_t>(row)].author : std::string();
}

void FileGridModel::RemoveFile(int row)
{
    const core::TFileListItem* item = Item(row);
    if (!item || item->IsFolder)
        return;
    beginRemoveRows({}, row, row);
    m_items.erase(m_items.begin() + row);
    m_facts.erase(m_facts.begin() + row);
    endRemoveRows();
    m_fileCount = 0;
    m_totalSize = 0;
    for (const core::TFileListItem& entry : m_items) {
        if (!entry.IsFolder)
            ++m_fileCount;
        m_totalSize += entry.Size;
    }
}

int FileGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

int FileGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileGridModel::data(const QModelIndex& index, int role) const
{
    const core::TFileListItem* item = Item(index.row());
    if (!item)
        return {};
    const Facts& facts = m_facts[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return QString::fromStdString(NameCell(*item));
        case SizeColumn:
            return QString::fromStdString(SizeCell(*item));
        case AuthorColumn:
            return QString::fromStdString(facts.author);
        case DimensionColumn:
            return QString::fromStdString(facts.dimension);
        default:
            return {};
        }
    case Qt::DecorationRole:
        if (index.column() == NameColumn) {
            const RowIcon icon = IconOf(*item, !facts.author.empty());
            return icon == RowIcon::None ? QVariant() : QVariant(Icon(icon));
        }
        return {};
    case IconIndexRole:
        return static_cast<int>(IconOf(*item, !facts.author.empty()));
    case Qt::BackgroundRole:
        // The grid's rows counted from 1 below the header: the even ones are striped.
        return index.row() % 2 == 1 ? QVariant(QBrush(StripeColour)) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == SizeColumn ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case Qt::ToolTipRole:
        return index.column() == NameColumn ? QString::fromStdString(item->Name) : QVariant();
    default:
        return {};
    }
}

QVariant FileGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const names[] = {"Name", "Size", "Author", "Dimension"};
    return section >= 0 && section < ColumnCount ? QString(names[section]) : QVariant();
}

QIcon FileGridModel::Icon(RowIcon icon)
{
    // Made once, and kept past the application object (pixmaps must not outlive it being destroyed
    // in order): a grid paints its icons on every scroll.
    static const auto& icons = *new std::array<QIcon, 7>{{
        ThemeIcon("go-up", QStringLiteral("\u2191"), QColor(120, 144, 170)),
        ThemeIcon("folder", QStringLiteral("\u25B8"), QColor(232, 190, 80)),
        ThemeIcon("image-gif", "GIF", QColor(96, 170, 110)),
        // No theme has a picture with sound: always our own.
        ThemeIcon({}, QStringLiteral("\u266A"), QColor(150, 90, 190)),
        ThemeIcon("image-bmp", "BMP", QColor(90, 140, 200)),
        ThemeIcon("image-jpeg", "JPG", QColor(220, 130, 70)),
        ThemeIcon("application-x-shockwave-flash", "SWF", QColor(200, 70, 70)),
    }};
    const int at = static_cast<int>(icon);
    return at >= 0 && at < static_cast<int>(icons.size()) ? icons[static_cast<std::size_t>(at)] : QIcon();
}

} // namespace tvx::gui
