#pragma once

#include "core/file_list.h"
#include "gui/browser/browser_logic.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>

#include <array>
#include <string>
#include <vector>

namespace tvx::gui {

// The browser's grid over one folder's file list: Name, Size, Author, Dimension. The listing fills the
// rows at once; Author and Dimension come in later, as files are previewed.
class FileGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, SizeColumn, AuthorColumn, DimensionColumn, ColumnCount };
    // The row's icon number (RowIcon) as an int.
    static constexpr int IconIndexRole = Qt::UserRole + 1;
    static inline const QColor StripeColour{241, 247, 245};

    explicit FileGridModel(QObject* parent = nullptr);

    // Lists the folder (TFileList::Load with the browser's filter); throws what Load throws, leaving the
    // grid empty.
    void Load(const std::string& folder);
    void Clear();
    const core::TFileList& List() const { return m_list; }
    const core::TFileListItem* Item(int row) const;

    void SetAuthor(int row, const std::string& author);
    void SetDimension(int row, const std::string& dimension);
    std::string Author(int row) const;
    // Removes a file's row and recomputes the file count and total size from the remaining rows.
    void RemoveFile(int row);
    std::int32_t FileCount() const { return m_fileCount; }
    std::int64_t TotalSize() const { return m_totalSize; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QIcon Icon(RowIcon icon);

private:
    struct Facts {
        std::string author;
        std::string dimension;
    };

    core::TFileList m_list;
    std::vector<core::TFileListItem> m_items;
    std::vector<Facts> m_facts;
    std::int32_t m_fileCount = 0;
    std::int64_t m_totalSize = 0;
};

} // namespace tvx::gui
