#pragma once
// The decoder of one record and the payload stream it reads: the local part of the cell, then
// the overflow chain, read only as far as the values reach.
#include "reader/CorvanaSQLiteParser.h"

#include <QByteArray>

#include <algorithm>
#include <unordered_set>
#include <vector>

// "%f"-style fixed notation that never depends on the process locale.
QString FormatFixedDouble(double value, int decimals);
// Removes the characters the C locale classes as space (blank, \t \n \v \f \r) from both ends.
QString TrimCSpace(const QString& text);
// UTF-16 bytes up to the first zero unit (whole: zero units kept); an odd last byte is dropped.
QString DecodeUtf16Text(const quint8* bytes, qint64 length, bool bigEndian, bool whole = false);

// What a schema row stands for: its type column must be one of the four kinds, and its statement's
// leading words (CREATE [TEMP] TABLE, CREATE [UNIQUE] INDEX, CREATE [TEMP] VIEW, CREATE [TEMP]
// TRIGGER, any letter case) say which. A virtual table, a NULL statement (an automatic index) or
// anything else is none of them.
enum class SchemaKind { None, Table, Index, View, Trigger };
SchemaKind SchemaKindOf(const QString& type, const QString& sql);

class RecordDecoder {
public:
    RecordDecoder(CorvanaSQLiteParser& engine, const quint8* payload, const quint8* pageEnd, qint64 localSize,
                  qint64 payloadSize);
    void Decode(ItemList& items, const QString& strTableName);

private:
    // Hands the next count bytes of the payload to onPiece, piece by piece (one piece per
    // segment); false when the payload ends before count bytes were delivered.
    template <class F>
    bool Take(qint64 count, F&& onPiece)
    {
        while (count > 0) {
            if (m_segPos >= m_segLen && !NextSegment())
                return false;
            const qint64 chunk = std::min(count, m_segLen - m_segPos);
            onPiece(m_seg + m_segPos, chunk);
            m_segPos += chunk;
            count -= chunk;
        }
        return true;
    }
    bool NextSegment();
    qint64 BytesStillReadable() const;
    bool ReadBytes(qint64 count, std::vector<quint8>& out);
    bool DecodeValue(qint64 serialType, const QString& strTableName, ITEM& item, bool& isText);
    // The value's bytes, whole, into item.baExact (rows exported to SQLite).
    bool ReadExact(qint64 size, ITEM& item);
    // A text up to its first zero; trimmed for the window, whole for an export. With whole, zeros
    // inside are kept too (a schema text, exactly as stored).
    bool DecodeText(qint64 size, ITEM& item, bool trim, bool whole = false);
    bool DecodeBlob(qint64 size, bool longText, const QString& strTableName, ITEM& item);
    void FileSchemaEntry(const QString& entry, const QString& type, const QString& sql);

    CorvanaSQLiteParser& m_engine;
    // What the values are decoded for: the window (display texts), a SQLite export (exact
    // values), or a CSV or PDF export (whole texts, media files).
    enum class Purpose { Show, ExportSqlite, ExportText };
    Purpose m_purpose = Purpose::Show;
    const quint8* m_payload;
    const quint8* m_pageEnd = nullptr;
    qint64 m_localSize;
    qint64 m_payloadSize;
    qint64 m_localAvailable = 0; // the part of the local payload that lies inside the page
    // The segment being read: the local part, then the payload part of one overflow page.
    const quint8* m_seg = nullptr;
    qint64 m_segLen = 0;
    qint64 m_segPos = 0;
    bool m_onOverflow = false;
    // The overflow page being read and the bytes of a value gathered across pages: buffers of the
    // engine, reused by every record, so a long value costs no allocation of its own.
    std::vector<quint8>& m_overflow;
    std::vector<quint8> m_header; // a record header that runs past the local part
    std::unordered_set<quint32> m_chain; // overflow pages of this record, when no walk keeps count
    qint64 m_pagesRead = 0;
    qint64 m_pageBudget = 0;
};
