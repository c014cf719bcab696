#pragma once
// The model behind one record list: an append-only table of texts kept compactly (UTF-8 in
// large chunks, a 32-bit end offset per cell, a first-cell index per row), so a table of a
// million rows fits in little more memory than its text. The engine appends cells one at a
// time; rows reach the view in batches (one beginInsertRows per batch) from the event loop, so
// the list shows the first rows while the rest still load. The last row stays open to further
// columns until the next row starts.
#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QStringEncoder>
#include <QStringList>

#include <memory>
#include <vector>

// Frees a text-store chunk.
struct CRecordBlockFree {
    std::size_t size = 0;
    void operator()(char* block) const;
};

class CRecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CRecordListModel(QObject* parent = nullptr);
    ~CRecordListModel() override;

    // Column 0 starts a new row; any other column sets that column of the last row. Without a
    // row, a column other than 0 changes nothing.
    void AddCell(int column, const QString& text);
    // Rows stored, those not yet shown included.
    int StoredRowCount() const { return int(m_rowFirstCell.size()); }
    // Deletes every row and column.
    void Clear();
    // Deletes every row and gives the list these columns.
    void SetHeaders(const QStringList& headers);
    const QStringList& Headers() const { return m_headers; }
    // Shows the stored rows that are complete (all but the one being built).
    void CommitRows();
    // Shows every stored row, the one being built included (the end of a fill).
    void CommitAllRows();
    // Bumped at every clear: a commit queued for an older content does nothing.
    quint64 Generation() const { return m_nGeneration; }
    // Bytes held for the stored rows (texts, offsets, the row being built).
    qint64 StorageBytes() const;
    // The stored text of a cell of a stored row (shown or not); empty when there is none.
    QString CellText(int row, int column) const;

    // A cell shows at most this many characters (more than the widest column shows); its
    // tooltip (Qt::ToolTipRole) holds more.
    static constexpr int kShownChars = 500;
    static constexpr int kTipChars = 8000;
    // The most of one cell's text that is kept: far more than the tooltip shows.
    static constexpr qsizetype kMaxCellUnits = 65536;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // One arena chunk; a row's text always lies in one chunk.
    struct Chunk {
        std::unique_ptr<char[], CRecordBlockFree> bytes;
        quint32 capacity = 0;
        quint32 used = 0;
        quint32 firstRow = 0; // first row whose text lies in this chunk
    };
    static constexpr quint32 kChunkBytes = 4u << 20;

    // Appends one cell to the last row; the row moves to a new chunk when the text does not fit.
    void AppendCell(const QString& text);
    // Offset of the last row's text in the last chunk.
    quint32 LastRowStart() const;
    // Cells the last row has.
    int LastRowCells() const { return int(m_cellEnd.size() - m_rowFirstCell.back()); }
    void ShowRows(int count);
    void QueueCommit();
    void ResetStorage();
    // The UTF-8 bytes of a stored cell.
    void CellBytes(int row, int column, const char*& bytes, quint32& length) const;
    const Chunk& ChunkOfRow(int row) const;

    QStringList m_headers;
    std::vector<Chunk> m_chunks;
    std::vector<quint32> m_rowFirstCell; // per row: index of its first cell
    std::vector<quint32> m_cellEnd;      // per cell: end offset of its text in its row's chunk
    QStringEncoder m_utf8 {QStringConverter::Utf8, QStringConverter::Flag::Stateless};
    int m_nShownRows = 0;
    quint64 m_nGeneration = 0;
    bool m_bCommitQueued = false;
    // Every batch makes the view lay out and paint its rows again: after the first one, batches
    // come at most this often.
    static constexpr qint64 kBatchIntervalMs = 100;
    QElapsedTimer m_lastBatch;
};
