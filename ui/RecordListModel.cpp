#include "ui/RecordListModel.h"

#include <QMetaObject>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>

namespace {

// UTF-8 bytes of a text need at most three bytes per UTF-16 code unit.
qsizetype Utf8Bound(const QString& text)
{
    return text.size() * 3;
}

// Writes the UTF-8 form of text at out; returns the end.
char* WriteUtf8(const QString& text, char* out)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i < n && p[i] < 0x80; ++i)
        *out++ = char(p[i]);
    if (i == n)
        return out;
    QStringEncoder encoder(QStringEncoder::Utf8);
    return encoder.appendToBuffer(out, QStringView(p + i, n - i));
}

} // namespace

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
    if (m_bOpenRow && row == int(m_rowFirstCell.size())) {
        const QString& text = index.column() < m_openRow.size() ? m_openRow[index.column()] : QString();
        if (role == Qt::ToolTipRole && text.size() <= kShownChars)
            return {};
        return text.left(limit);
    }
    const char* bytes = nullptr;
    quint32 length = 0;
    CellBytes(row, index.column(), bytes, length);
    // Only texts that may not fit a cell get a tooltip.
    if (role == Qt::ToolTipRole && length <= quint32(kShownChars))
        return {};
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
    if (m_bOpenRow && row == int(m_rowFirstCell.size()))
        return column >= 0 && column < m_openRow.size() ? m_openRow[column] : QString();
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
        CloseOpenRow();
        m_openRow.clear();
        m_openRow.append(text);
        m_bOpenRow = true;
        QueueCommit();
        return;
    }
    if (!m_bOpenRow) {
        if (m_rowFirstCell.empty())
            return;
        ReopenLastRow();
    }
    while (m_openRow.size() <= column)
        m_openRow.append(QString());
    m_openRow[column] = text;
    const int row = int(m_rowFirstCell.size());
    if (row < m_nShownRows)
        Q_EMIT dataChanged(index(row, column), index(row, column));
}

void CRecordListModel::CloseOpenRow()
{
    if (!m_bOpenRow)
        return;
    m_bOpenRow = false;
    qsizetype bound = 0;
    for (const QString& cell : m_openRow)
        bound += Utf8Bound(cell);
    if (m_chunks.empty() || qsizetype(m_chunks.back().capacity - m_chunks.back().used) < bound) {
        // A new chunk; a row larger than a chunk gets one of its own size. When the last
        // chunk holds no row yet, it is replaced.
        if (!m_chunks.empty() && m_chunks.back().used == 0)
            m_chunks.pop_back();
        Chunk chunk;
        chunk.capacity = quint32(std::max<qsizetype>(kChunkBytes, bound));
        chunk.bytes.reset(new char[chunk.capacity]);
        chunk.firstRow = quint32(m_rowFirstCell.size());
        m_chunks.push_back(std::move(chunk));
    }
    Chunk& chunk = m_chunks.back();
    char* const base = chunk.bytes.get();
    char* out = base + chunk.used;
    m_rowFirstCell.push_back(quint32(m_cellEnd.size()));
    for (const QString& cell : m_openRow) {
        out = WriteUtf8(cell, out);
        m_cellEnd.push_back(quint32(out - base));
    }
    chunk.used = quint32(out - base);
    m_openRow.clear();
}

void CRecordListModel::ReopenLastRow()
{
    const int row = int(m_rowFirstCell.size()) - 1;
    const qsizetype cells = qsizetype(m_cellEnd.size()) - m_rowFirstCell.back();
    QStringList texts;
    for (int c = 0; c < cells; ++c)
        texts.append(CellText(row, c));
    Chunk& chunk = m_chunks.back();
    const quint32 first = m_rowFirstCell.back();
    chunk.used = quint32(row) == chunk.firstRow ? 0 : m_cellEnd[first - 1];
    m_cellEnd.resize(first);
    m_rowFirstCell.pop_back();
    m_openRow = texts;
    m_bOpenRow = true;
}

void CRecordListModel::QueueCommit()
{
    if (m_bCommitQueued)
        return;
    m_bCommitQueued = true;
    const quint64 generation = m_nGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            m_bCommitQueued = false;
            if (generation == m_nGeneration)
                CommitRows();
        },
        Qt::QueuedConnection);
}

void CRecordListModel::ShowRows(int count)
{
    if (count <= m_nShownRows)
        return;
    beginInsertRows(QModelIndex(), m_nShownRows, count - 1);
    m_nShownRows = count;
    endInsertRows();
}

void CRecordListModel::CommitRows()
{
    ShowRows(int(m_rowFirstCell.size()));
    // The row being built follows with the next batch or at the end of the fill.
    if (m_bOpenRow && m_nShownRows < StoredRowCount())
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
    m_openRow.clear();
    m_bOpenRow = false;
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
    for (const QString& cell : m_openRow)
        bytes += cell.size() * 2;
    return bytes;
}
