// Deleted rows: records that still stand in the unallocated space and the freeblocks of table
// leaf pages. Neither place keeps a record whole, so recovery is guided by the table's declared
// columns: their number fixes the record header looked for, their types decide how each value
// is read. Every read stays inside the page and inside the area being decoded.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"
#include "reader/RecordDecoder.h"

#include <algorithm>
#include <cstring>

namespace {

inline quint32 Get16(const quint8* p)
{
    return (quint32(p[0]) << 8) | p[1];
}

// Bytes that serial type t takes in a record.
qint64 ValueSize(qint64 t)
{
    static const qint64 kFixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
    if (t < 0)
        return 0;
    if (t < 12)
        return kFixed[t];
    return (t - 12) / 2;
}

bool IsNumericType(const QString& type)
{
    return type == QLatin1String("INTEGER") || type == QLatin1String("REAL");
}

bool IsTextOrBlobType(const QString& type)
{
    return type == QLatin1String("BLOB") || type == QLatin1String("DATETIME") || type.contains(QLatin1String("TEXT"));
}

// Whether a candidate header's serial type suits its column: 1 passes, 0 fails, -1 no verdict.
int Verdict(const SQLiteColumnInfo& column, qint64 t)
{
    if (t > 12)
        return (IsTextOrBlobType(column.m_strType) || column.m_strType.contains(QLatin1String("VARCHAR"))) ? 1 : 0;
    if (t == 0)
        return column.m_strNotNull == QLatin1String("0") ? 1 : 0;
    if (t >= 1 && t <= 9)
        return IsNumericType(column.m_strType) ? 1 : 0;
    return -1;
}

} // namespace

CorvanaSQLiteParser::DeletedValue CorvanaSQLiteParser::DecodeDeletedValue(const SQLiteColumnInfo& column, qint64 t,
                                                                          const quint8*& pos, qint64& left,
                                                                          QString& value)
{
    value.clear();
    const QString& type = column.m_strType;
    auto take = [&](qint64 n) {
        if (n < 0 || n > left)
            return false;
        pos += n;
        left -= n;
        return true;
    };
    if (t == 0)
        return DeletedValue::Yielded;
    if (t >= 1 && t <= 9 && IsNumericType(type)) {
        const qint64 n = ValueSize(t);
        if (n > left)
            return DeletedValue::EndsRecord;
        if (t == 7) {
            quint64 bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = (bits << 8) | pos[i];
            double d;
            std::memcpy(&d, &bits, sizeof d);
            value = FormatFixedDouble(d, 3);
        } else if (t == 8 || t == 9) {
            value = QString::number(t - 8);
        } else {
            qint64 v = qint8(pos[0]);
            for (qint64 i = 1; i < n; ++i)
                v = qint64(quint64(v) << 8) | pos[i];
            value = QString::number(v);
        }
        take(n);
        return DeletedValue::Yielded;
    }
    const bool odd = (t % 2) != 0;
    if ((t >= 12 && IsTextOrBlobType(type)) || (odd && type.contains(QLatin1String("VARCHAR")))) {
        if (!odd || type == QLatin1String("BLOB"))
            return take(ValueSize(t)) ? DeletedValue::Yielded : DeletedValue::EndsRecord;
        const qint64 length = (t - 12) / 2; // truncated toward zero: negative for the small odd types
        if (length < 0 || length > left)
            return DeletedValue::EndsRecord;
        if (length > 0)
            value = DecodeDeletedText(pos, length);
        take(length);
        return DeletedValue::Yielded;
    }
    return take(ValueSize(t)) ? DeletedValue::PassedOver : DeletedValue::EndsRecord;
}

QString CorvanaSQLiteParser::DecodeDeletedText(const quint8* bytes, qint64 length) const
{
    if (m_nTextEncoding == TEXTENC_UTF16LE || m_nTextEncoding == TEXTENC_UTF16BE)
        return DecodeUtf16Text(bytes, length, m_nTextEncoding == TEXTENC_UTF16BE);
    const void* zero = std::memchr(bytes, 0, size_t(length));
    const qsizetype n = zero ? static_cast<const quint8*>(zero) - bytes : qsizetype(length);
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes), n);
}

CorvanaSQLiteParser::DeletedRow CorvanaSQLiteParser::GetDeletedRowData(const quint8* pSerialTypes,
                                                                       const quint8* pTypesEnd, const quint8* pValues,
                                                                       qint32 nColumns, qint32 nFirstColumn,
                                                                       qint64 nBytesLeft)
{
    DeletedRow row;
    platform::Guarded("CorvanaSQLiteParser::GetDeletedRowData", __LINE__, [&] {
        const quint8* typePos = pSerialTypes;
        const quint8* valuePos = pValues;
        qint64 left = nBytesLeft;
        QString value;
        for (qint32 i = 0; i < nColumns; ++i) {
            const SQLiteColumnInfo* column = GetColumnInfoAt(nFirstColumn + i);
            qint64 t = 0;
            const int n = column ? ReadVarint(typePos, pTypesEnd, t) : 0;
            if (n == 0)
                return; // the serial types end before the columns do
            typePos += n;
            const DeletedValue result = DecodeDeletedValue(*column, t, valuePos, left, value);
            if (result == DeletedValue::EndsRecord)
                return;
            if (result == DeletedValue::Yielded)
                row.values.append(value);
        }
    });
    return row;
}

CorvanaSQLiteParser::DeletedRows CorvanaSQLiteParser::GetDeletedItems(const quint8* pPage, qint32 nHeaderOffset)
{
    DeletedRows rows;
    platform::Guarded("CorvanaSQLiteParser::GetDeletedItems", __LINE__, [&] {
        const qint64 columns = qint64(m_lstColumnInfo.size());
        if (pPage[nHeaderOffset] != 13 || columns == 0)
            return;
        const bool rowidAlias = IsRowidAliasColumn(false) || IsRowidAliasColumn(true);
        qint64 off = Get16(pPage + nHeaderOffset + 1);
        while (off != 0) {
            if (off + 4 > UsableSize())
                return;
            const qint64 size = Get16(pPage + off + 2);
            if (off + size > UsableSize())
                return;
            if (size > 4) {
                const qint64 length = size - 4;
                if (length < columns)
                    return;
                const quint8* body = pPage + off + 4;
                const quint8* end = body + length;
                qint64 v = 0;
                if (ReadVarint(body, end, v) == 0) {
                    // Nothing of this block can be read as a record; the chain goes on.
                } else if (v == columns + 1) {
                    // The overwritten bytes held the cell's two varints: the record header starts here.
                    const qint64 header = std::min(v, length);
                    rows.push_back(GetDeletedRowData(body + 1, body + header, body + header, qint32(columns), 0,
                                                     length - header));
                } else if (rowidAlias) {
                    // They also held the header size and the rowid column's type: its value was the rowid.
                    DeletedRow row = GetDeletedRowData(body, body + columns - 1, body + columns - 1,
                                                       qint32(columns - 1), 1, length - (columns - 1));
                    row.values.prepend(QStringLiteral("NULL"));
                    row.rowidAsNull = true;
                    rows.push_back(std::move(row));
                } else {
                    rows.push_back(GetDeletedRowData(body, body + columns, body + columns, qint32(columns), 0,
                                                     length - columns));
                }
            }
            const qint64 next = Get16(pPage + off);
            if (next != 0 && next <= off)
                return; // a chain that does not move forward ends here
            off = next;
        }
    });
    return rows;
}

CorvanaSQLiteParser::DeletedRows CorvanaSQLiteParser::ForLeafNodes(const quint8* pPage, qint32 nHeaderOffset)
{
    DeletedRows rows;
    platform::Guarded("CorvanaSQLiteParser::ForLeafNodes", __LINE__,
                      [&] { rows = GetDeletedItems(pPage, nHeaderOffset); });
    return rows;
}

CorvanaSQLiteParser::DeletedRows CorvanaSQLiteParser::ScanFreeSpace(const quint8* pPage, qint32 nHeaderOffset)
{
    DeletedRows rows;
    const qint64 columns = qint64(m_lstColumnInfo.size());
    const quint8 type = pPage[nHeaderOffset];
    if (columns == 0 || (type != 13 && type != 10))
        return rows;
    const qint64 start = nHeaderOffset + 8 + 2 * qint64(Get16(pPage + nHeaderOffset + 3));
    qint64 end = Get16(pPage + nHeaderOffset + 5);
    if (end == 0)
        end = 65536; // the file format's way of writing 65536
    if (end <= start || end > UsableSize())
        return rows;
    // A copy of the unallocated space: nothing outside it is read.
    const std::vector<quint8> area(pPage + start, pPage + end);
    const quint8* base = area.data();
    const quint8* areaEnd = base + area.size();
    qint64 p = 0;
    qint64 left = qint64(area.size());
    QString value;
    while (left > 0) {
        qint64 v = 0;
        const int k = ReadVarint(base + p, areaEnd, v);
        if (k == 0)
            break; // a varint that runs off the area
        if (v != columns + 1) {
            p += k;
            left -= k;
            continue;
        }
        // Candidate: the serial types of the columns must suit their declared types.
        bool fails = false;
        bool passes = false;
        const quint8* typePos = base + p + 1;
        const quint8* typesEnd = base + p + 1 + std::min<qint64>(left - 1, columns * 9);
        for (qint64 c = 0; c < columns && typePos < typesEnd && !fails; ++c) {
            qint64 t = 0;
            const int n = ReadVarint(typePos, typesEnd, t);
            if (n == 0)
                break;
            typePos += n;
            const int verdict = Verdict(*m_lstColumnInfo[size_t(c)], t);
            fails = verdict == 0;
            passes = passes || verdict == 1;
        }
        if (fails || !passes || left < columns + 1) {
            p += 1;
            left -= 1;
            continue;
        }
        // Accepted: one byte per serial type, the values right after them.
        const quint8* types = base + p + 1;
        const quint8* pos = base + p + columns + 1;
        left -= columns + 1;
        // The record counts only when its last column was reached and yielded a value.
        DeletedRow row;
        bool lastYielded = false;
        for (qint64 c = 0; c < columns && left > 0; ++c) {
            const DeletedValue result = DecodeDeletedValue(*m_lstColumnInfo[size_t(c)], types[c], pos, left, value);
            if (result == DeletedValue::EndsRecord)
                break;
            if (result == DeletedValue::Yielded)
                row.values.append(value);
            lastYielded = c == columns - 1 && result == DeletedValue::Yielded;
        }
        p = pos - base;
        if (lastYielded)
            rows.push_back(std::move(row));
    }
    return rows;
}

void CorvanaSQLiteParser::DeliverDeletedRow(const DeletedRow& row, const QString& strTableName,
                                            IRecordPane* pDataDlg)
{
    // A row without a value of its own (only empties, or only the "NULL" of a lost rowid) is not delivered.
    const qsizetype first = row.rowidAsNull ? 1 : 0;
    if (std::all_of(row.values.begin() + first, row.values.end(), [](const QString& v) { return v.isEmpty(); }))
        return;
    if (m_bExporting && m_bExportDeleted && m_nExportType != EXPORT_SQLITE) {
        QString text;
        for (const QString& v : row.values) {
            QString clean = v;
            clean.remove(QLatin1Char('\r'));
            clean.remove(QLatin1Char('\n'));
            text += clean + RowValueToken();
        }
        text += QLatin1Char('\n');
        try {
            InsertRowInTable(nullptr, nullptr, QString(), text, strTableName, true);
        } catch (...) {
            // a failure of one exported deleted row does not stop the others
        }
    }
    if (pDataDlg && !m_bExporting)
        for (qsizetype k = 0; k < row.values.size(); ++k)
            pDataDlg->AddCell(int(k), row.values[k], 2);
}

void CorvanaSQLiteParser::DeliverDeletedRows(const quint8* pPage, qint32 nHeaderOffset, const QString& strTableName,
                                             IRecordPane* pDataDlg)
{
    if (!m_bScanDeletedRows)
        return;
    for (const DeletedRow& row : ScanFreeSpace(pPage, nHeaderOffset))
        DeliverDeletedRow(row, strTableName, pDataDlg);
    for (const DeletedRow& row : ForLeafNodes(pPage, nHeaderOffset))
        DeliverDeletedRow(row, strTableName, pDataDlg);
}
