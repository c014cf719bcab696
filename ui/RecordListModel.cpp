#include "ui/RecordListModel.h"

#include "platform/LargeBlocks.h"

#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Copies the leading ASCII code units of [p, end) to out as bytes, eight at a time where it
// can; returns how many it copied. Most database text is ASCII, and this is far quicker than a
// general converter.
qsizetype CopyAscii(const char16_t* p, const char16_t* end, char* out)
{
    const char16_t* const start = p;
    while (end - p >= 8) {
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 4, 8);
        if ((a | b) & 0xFF80FF80FF80FF80ull)
            break;
        for (int k = 0; k < 4; ++k) {
            out[k] = char(a >> (16 * k));
            out[4 + k] = char(b >> (16 * k));
        }
        p += 8;
        out += 8;
    }
    while (p < end && *p < 0x80)
        *out++ = char(*p++);
    return p - start;
}

} // namespace

void CRecordBlockFree::operator()(char* block) const
{
    platform::FreeLargeBlock(block, size);
}

CRecordListModel::CRecordListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

CRecordListModel::~CRecordListModel() = default;

int CRecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nShownRows;
}

int CRecordListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant CRecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_headers[section];
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant CRecordListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_nShownRows)
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const int limit = role == Qt::DisplayRole ? kShownChars : kTipChars;
    const int row = index.row();
    const char* bytes = nullptr;
    quint32 length = 0;
    CellBytes(row, index.column(), bytes, length);
    // A character takes at least one byte, so limit * 4 bytes hold at least limit characters.
    const qsizetype taken = std::min<qsizetype>(length, qsizetype(limit) * 4);
    QString text = QString::fromUtf8(bytes, taken);
    if (text.size() > limit)
        text.truncate(limit);
    return text;
}

const CRecordListModel::Chunk& CRecordListModel::ChunkOfRow(int row) const
{
    // The last chunk whose first row is at or before row.
    auto it = std::upper_bound(m_chunks.begin(), m_chunks.end(), quint32(row),
                               [](quint32 r, const Chunk& c) { return r < c.firstRow; });
    return *(it - 1);
}

void CRecordListModel::CellBytes(int row, int column, const char*& bytes, quint32& length) const
{
    bytes = nullptr;
    length = 0;
    if (row < 0 || size_t(row) >= m_rowFirstCell.size() || column < 0)
        return;
    const quint32 first = m_rowFirstCell[size_t(row)];
    const quint32 end = size_t(row) + 1 < m_rowFirstCell.size() ? m_rowFirstCell[size_t(row) + 1]
                                                                 : quint32(m_cellEnd.size());
    const quint32 cell = first + quint32(column);
    if (cell >= end)
        return; // the row has fewer cells than the list has columns
    const Chunk& chunk = ChunkOfRow(row);
    const quint32 rowStart = quint32(row) == chunk.firstRow ? 0 : m_cellEnd[first - 1];
    const quint32 start = cell == first ? rowStart : m_cellEnd[cell - 1];
    bytes = chunk.bytes.get() + start;
    length = m_cellEnd[cell] - start;
}

QString CRecordListModel::CellText(int row, int column) const
{
    const char* bytes = nullptr;
    quint32 length = 0;
    CellBytes(row, column, bytes, length);
    return QString::fromUtf8(bytes, length);
}

void CRecordListModel::AddCell(int column, const QString& text)
{
    if (column < 0)
        return;
    // Like a list control: a column the list does not have takes no text (column 0 always
    // makes the row).
    if (column > 0 && column >= m_headers.size())
        return;
    if (column == 0) {
        m_rowFirstCell.push_back(quint32(m_cellEnd.size()));
        AppendCell(text);
        QueueCommit();
        return;
    }
    if (m_rowFirstCell.empty())
        return;
    if (column < LastRowCells()) {
        // A column set again: the row is written anew (the engine never does this while filling).
        QStringList cells;
        const int row = int(m_rowFirstCell.size()) - 1;
        for (int c = 0; c < LastRowCells(); ++c)
            cells.append(c == column ? text : CellText(row, c));
        m_chunks.back().used = LastRowStart();
        m_cellEnd.resize(m_rowFirstCell.back());
        for (const QString& cell : std::as_const(cells))
            AppendCell(cell);
    } else {
        while (LastRowCells() < column)
            AppendCell(QString());
        AppendCell(text);
    }
    const int row = int(m_rowFirstCell.size()) - 1;
    if (row < m_nShownRows)
        Q_EMIT dataChanged(index(row, column), index(row, column));
}

quint32 CRecordListModel::LastRowStart() const
{
    const quint32 row = quint32(m_rowFirstCell.size() - 1);
    const quint32 first = m_rowFirstCell.back();
    return m_chunks.empty() || row == m_chunks.back().firstRow || first == 0 ? 0 : m_cellEnd[first - 1];
}

void CRecordListModel::AppendCell(const QString& whole)
{
    // The list never shows more of a cell than its tooltip, so a very long value is kept cut (never
    // inside a surrogate pair); that also keeps every offset within 32 bits, whatever a file holds.
    QStringView text(whole);
    if (text.size() > kMaxCellUnits) {
        text = text.left(kMaxCellUnits);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    // UTF-8 takes at most three bytes per UTF-16 code unit.
    const quint32 bound = quint32(text.size()) * 3;
    const quint32 row = quint32(m_rowFirstCell.size() - 1);
    if (m_chunks.empty() || m_chunks.back().capacity - m_chunks.back().used < bound) {
        // The row moves whole to a new chunk (one of its own size when it is larger than a chunk).
        const quint32 start = m_chunks.empty() ? 0 : LastRowStart();
        const quint32 written = m_chunks.empty() ? 0 : m_chunks.back().used - start;
        Chunk chunk;
        chunk.capacity = std::max(kChunkBytes, written + bound);
        chunk.bytes = std::unique_ptr<char[], CRecordBlockFree>(
            static_cast<char*>(platform::AllocateLargeBlock(chunk.capacity)), CRecordBlockFree {chunk.capacity});
        if (!chunk.bytes)
            throw std::bad_alloc();
        chunk.firstRow = row;
        if (written > 0)
            std::memcpy(chunk.bytes.get(), m_chunks.back().bytes.get() + start, written);
        chunk.used = written;
        for (size_t c = m_rowFirstCell.back(); c < m_cellEnd.size(); ++c)
            m_cellEnd[c] -= start;
        if (!m_chunks.empty()) {
            m_chunks.back().used = start;
            if (m_chunks.back().firstRow == row)
                m_chunks.pop_back(); // it held only this row
        }
        m_chunks.push_back(std::move(chunk));
    }
    Chunk& chunk = m_chunks.back();
    const char16_t* const units = text.utf16();
    char* out = chunk.bytes.get() + chunk.used;
    const qsizetype ascii = CopyAscii(units, units + text.size(), out);
    out += ascii;
    if (ascii < text.size())
        out = m_utf8.appendToBuffer(out, QStringView(units + ascii, text.size() - ascii));
    chunk.used = quint32(out - chunk.bytes.get());
    m_cellEnd.push_back(chunk.used);
}

void CRecordListModel::QueueCommit()
{
    if (m_bCommitQueued)
        return;
    m_bCommitQueued = true;
    const quint64 generation = m_nGeneration;
    // The first rows go out with the next events; later batches wait for their turn.
    const qint64 wait = m_nShownRows == 0 || !m_lastBatch.isValid()
        ? 0
        : std::max<qint64>(0, kBatchIntervalMs - m_lastBatch.elapsed());
    QTimer::singleShot(std::chrono::milliseconds(wait), this, [this, generation] {
        if (generation != m_nGeneration)
            return; // queued for a content that is gone; the new content queues its own
        m_bCommitQueued = false;
        CommitRows();
    });
}

void CRecordListModel::ShowRows(int count)
{
    if (count <= m_nShownRows)
        return;
    beginInsertRows(QModelIndex(), m_nShownRows, count - 1);
    m_nShownRows = count;
    endInsertRows();
    m_lastBatch.start();
}

void CRecordListModel::CommitRows()
{
    // The last row may still take columns: it follows with the next batch or at the end of the fill.
    ShowRows(StoredRowCount() - 1);
    if (m_nShownRows < StoredRowCount())
        QueueCommit();
}

void CRecordListModel::CommitAllRows()
{
    ShowRows(StoredRowCount());
}

void CRecordListModel::ResetStorage()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    std::vector<quint32>().swap(m_rowFirstCell);
    std::vector<quint32>().swap(m_cellEnd);
    m_nShownRows = 0;
    ++m_nGeneration;
    m_bCommitQueued = false;
}

void CRecordListModel::Clear()
{
    SetHeaders({});
}

void CRecordListModel::SetHeaders(const QStringList& headers)
{
    beginResetModel();
    ResetStorage();
    m_headers = headers;
    endResetModel();
}

qint64 CRecordListModel::StorageBytes() const
{
    qint64 bytes = qint64(m_rowFirstCell.capacity() + m_cellEnd.capacity()) * qint64(sizeof(quint32));
    for (const Chunk& chunk : m_chunks)
        bytes += chunk.capacity;
    return bytes;
}
