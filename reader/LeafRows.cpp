// The rows of leaf pages: every cell of a leaf page becomes one row of values for its sink.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"
#include "reader/BlobValueWriter.h"
#include "reader/PageFormat.h"
#include "reader/RecordDecoder.h"

#include <algorithm>

bool CorvanaSQLiteParser::IsRowidAliasColumn(bool bByType) const
{
    const SQLiteColumnInfo* first = GetColumnInfoAt(0);
    if (!first)
        return false;
    return bByType ? first->m_strType == QLatin1String("INTEGER") : first->m_strPrimaryKey == QLatin1String("1");
}

bool CorvanaSQLiteParser::IsRowidColumn(int k) const
{
    // The rowid column is the one column of the primary key, declared with the type INTEGER; a
    // WITHOUT ROWID table has none (its INTEGER PRIMARY KEY holds its own value), nor has a table
    // whose key the library keeps in an index of its own (INTEGER PRIMARY KEY DESC).
    const SQLiteColumnInfo* column = GetColumnInfoAt(k);
    if (m_bWithoutRowid || m_bPrimaryKeyIndex || !column || column->m_strPrimaryKey != QLatin1String("1")
        || column->m_strType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) != 0)
        return false;
    for (const auto& other : m_lstColumnInfo)
        if (other.get() != column && other->m_strPrimaryKey != QLatin1String("0"))
            return false;
    return true;
}

int CorvanaSQLiteParser::RowidColumn() const
{
    for (int k = 0; k < int(m_lstColumnInfo.size()); ++k)
        if (IsRowidColumn(k))
            return k;
    return -1;
}

void CorvanaSQLiteParser::ArrangeInColumnOrder(ItemList& items, const std::vector<int>& recordPosition,
                                               ItemList& scratch, const ColumnDefaults* defaults) const
{
    // Values go under their own columns; a column the record does not hold (a VIRTUAL generated
    // one) gets an empty value. A short record (from before an ALTER TABLE ADD COLUMN) takes the
    // defaults given, and ends at the first column it does not reach and has no default for.
    scratch.clear();
    for (size_t c = 0; c < recordPosition.size(); ++c) {
        const int r = recordPosition[c];
        if (r < 0) {
            scratch.emplace_back();
            continue;
        }
        if (size_t(r) >= items.size()) {
            if (!defaults || c >= defaults->size() || !(*defaults)[c])
                break;
            scratch.push_back(*(*defaults)[c]);
            continue;
        }
        scratch.push_back(std::move(items[size_t(r)]));
    }
    if (items.empty())
        scratch.clear();
    items.swap(scratch);
}

bool CorvanaSQLiteParser::GetDataForLeafNode(const quint8* pPage, qint32 nHeaderOffset, const QString& strTableName,
                                             IRecordPane* pDataDlg, qint32 nPageNumber, IProgressBar* pProgress,
                                             bool bShowProgress, qint32 nCellCount, IStatusText* pStatusWnd)
{
    bool result = true;
    m_lstRowOffsets.clear();
    platform::Guarded("CorvanaSQLiteParser::GetDataForLeafNode", __LINE__, [&] {
        const qint64 usable = UsableSize();
        const quint8* pageEnd = pPage + usable; // the reserved bytes hold no cell
        const std::optional<btree::PageHeader> header = btree::ReadPageHeader(pPage, pageEnd, nHeaderOffset);
        if (!header)
            return;
        const quint8 type = quint8(header->type);
        if (btree::IsLeaf(header->type) && !strTableName.isEmpty())
            DeliverDeletedRows(pPage, nHeaderOffset, strTableName, pDataDlg);
        if (Yield()) {
            result = false;
            return;
        }
        const qint64 pointers = header->cellPointers;
        // Cell pointers that would lie in the reserved bytes or beyond are absent.
        const qint32 cells = qint32(std::clamp<qint64>((usable - pointers) / 2, 0, nCellCount));
        const bool driveProgress = pDataDlg && pProgress && bShowProgress;
        QString countText;

        // Cell extents: the distance from each cell to the next one in page order.
        std::vector<quint32> offsets(static_cast<size_t>(cells));
        for (qint32 i = 0; i < cells; ++i) {
            if (Yield()) {
                result = false;
                return;
            }
            offsets[size_t(i)] = btree::Get16(pPage + pointers + 2 * i);
        }
        std::vector<quint32> sorted = offsets;
        std::sort(sorted.begin(), sorted.end());
        m_lstRowOffsets.reserve(sorted.size());
        for (size_t j = 0; j < sorted.size(); ++j) {
            if (Yield()) {
                result = false;
                return;
            }
            const qint64 next = j + 1 < sorted.size() ? qint64(sorted[j + 1]) : usable;
            m_lstRowOffsets.push_back(SQLiteRowOffset {sorted[j], qint32(next - sorted[j])});
        }

        const bool exportSqlite = m_bExporting && m_bExportActive && m_nExportType == EXPORT_SQLITE;
        const bool exportText = m_bExporting && m_bExportActive && m_nExportType != EXPORT_SQLITE;
        const bool showCells = pDataDlg && !m_bExporting;
        const int rowidColumn = RowidColumn();
        const std::vector<bool>& realColumns = RealAffinityColumns();
        // Where each column's value stands in the record; -1 for a column no record holds.
        const std::vector<int> recordOrder = RecordColumns();
        std::vector<int> recordPosition(m_lstColumnInfo.size(), -1);
        bool inColumnOrder = recordOrder.size() == m_lstColumnInfo.size();
        for (size_t r = 0; r < recordOrder.size(); ++r) {
            recordPosition[size_t(recordOrder[r])] = int(r);
            inColumnOrder = inColumnOrder && recordOrder[r] == int(r);
        }

        ItemList items;
        ItemList arranged;
        QString rowid;
        // Worked out at the first short record of the page; every sink gets them, so the SQLite
        // export names every column too and the new table evaluates no DEFAULT of the file.
        std::optional<ColumnDefaults> defaults;
        platform::Guarded("CorvanaSQLiteParser::GetDataForLeafNode", __LINE__, [&] {
            for (qint32 i = 0; i < cells; ++i) {
                if (Yield()) {
                    result = false;
                    return;
                }
                if (Yield())
                    return; // the page ends as after its last cell
                const quint32 offset = offsets[size_t(i)];
                const auto found = std::lower_bound(
                    m_lstRowOffsets.begin(), m_lstRowOffsets.end(), offset,
                    [](const SQLiteRowOffset& r, quint32 value) { return r.nCellOffset < value; });
                const qint64 extent =
                    (found != m_lstRowOffsets.end() && found->nCellOffset == offset) ? found->nCellExtent : 0;
                if (offset >= usable)
                    continue;
                items.clear();
                m_strLastRowId.clear();
                qint64 localSize = 0;
                platform::Guarded("CorvanaSQLiteParser::GetDataForLeafNode", __LINE__, [&] {
                    page_usage_cell(type, pPage + offset, pageEnd, nPageNumber, localSize, items, rowid,
                                    strTableName);
                });
                if (localSize > extent || localSize > usable) {
                    items.clear(); // the cell overlaps its neighbour
                    continue;
                }
                // A record with more values than the table names columns keeps its row: the values
                // past the columns are left out, as the library reads it.
                if (inColumnOrder && items.size() > size_t(m_lstColumnNames.size()))
                    items.resize(size_t(m_lstColumnNames.size()));
                const bool shortRecord = m_bLastRecordWhole && !items.empty()
                    && items.size() < recordOrder.size();
                if (shortRecord && !defaults)
                    defaults = ShortRecordDefaults();
                const int held = int(items.size());
                if (!inColumnOrder || shortRecord)
                    ArrangeInColumnOrder(items, recordPosition, arranged, shortRecord ? &*defaults : nullptr);
                if (shortRecord && BlobValueWriter::WritesMediaFiles(*this))
                    for (size_t c = 0; c < items.size(); ++c)
                        if (recordPosition[c] >= held && items[c].eType == StoredType::Blob)
                            BlobValueWriter::WriteDefault(*this, strTableName, items[c]);
                // A REAL column stores a real without a fraction as an integer; it reads as the real.
                for (size_t k = 0; k < items.size() && k < realColumns.size(); ++k) {
                    ITEM& item = items[k];
                    if (realColumns[k] && item.eType == StoredType::Integer) {
                        item.eType = StoredType::Real;
                        item.dReal = double(item.nInteger);
                        if (!m_bExporting)
                            item.strText = FormatFixedDouble(item.dReal, 6);
                    }
                }
                // Only the rowid column shows the rowid in place of a stored NULL.
                if (rowidColumn >= 0 && size_t(rowidColumn) < items.size() && items[size_t(rowidColumn)].IsNull()
                    && !m_strLastRowId.isEmpty()) {
                    ITEM& key = items[size_t(rowidColumn)];
                    key.eType = StoredType::Integer;
                    key.nInteger = m_nLastRowId;
                    key.strText = m_strLastRowId;
                }
                if (exportSqlite)
                    InsertRowInTable(&items, pStatusWnd, countText, QString(), strTableName, false);

                for (size_t k = 0; k < items.size(); ++k) {
                    if (k == 0 && pStatusWnd)
                        pStatusWnd->SetText(countText);
                    if (Yield()) {
                        result = false;
                        return;
                    }
                    if (showCells)
                        AddListCellText(int(k), pDataDlg, items[k].strText);
                }
                // The CSV and PDF writers get the values themselves; a damaged record gets no line. A
                // row the target does not take is counted there and told once, when the save has ended.
                if (exportText && !items.empty())
                    InsertRowInTable(&items, pStatusWnd, countText, QString(), strTableName, false);
                items.clear();
                if (pDataDlg) {
                    countText = QStringLiteral("  Records : ") + QString::number(pDataDlg->GetRecordCount());
                    if (pStatusWnd)
                        pStatusWnd->SetText(countText);
                }
                if (driveProgress)
                    ShowWalkProgress(pProgress, (double(i) + 1) / nCellCount);
            }
        });
    });
    m_lstRowOffsets.clear();
    return result;
}
