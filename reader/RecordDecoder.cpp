// Record decoding: the payload of one cell, in the SQLite 3 record format, into one ITEM per
// value; schema rows are filed into the four schema lists on the way.
#include "reader/RecordDecoder.h"

#include "export/SqlTokens.h"
#include "platform/DeepLog.h"
#include "platform/TextCodec.h"
#include "reader/BlobValueWriter.h"
#include "reader/PageFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

using btree::Get32;
using btree::GetSigned;
using btree::SerialTypeSize;

QString FormatFixedDouble(double value, int decimals)
{
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buf, res.ptr - buf);
}

QString FormatShortestDouble(double value)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    QString text = QString::fromLatin1(buf, res.ptr - buf);
    // "5" reads back as the same double, "5.0" also reads as a real.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

QString ExportFieldText(const ITEM& item)
{
    switch (item.eType) {
    case StoredType::Integer:
        return QString::number(item.nInteger);
    case StoredType::Real:
        return FormatShortestDouble(item.dReal);
    default:
        return item.strText;
    }
}

QString TrimCSpace(const QString& text)
{
    auto isSpace = [](QChar c) {
        const char16_t u = c.unicode();
        return u == ' ' || (u >= '\t' && u <= '\r');
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return (begin == 0 && end == text.size()) ? text : text.mid(begin, end - begin);
}

QString DecodeUtf16Text(const quint8* bytes, qint64 length, bool bigEndian, bool whole)
{
    const qint64 units = length / 2; // an odd last byte is not part of any unit
    QString out(qsizetype(units), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    qint64 n = 0;
    for (; n < units; ++n) {
        const quint8* p = bytes + 2 * n;
        const char16_t unit = bigEndian ? char16_t((p[0] << 8) | p[1]) : char16_t(p[0] | (p[1] << 8));
        if (unit == 0 && !whole)
            break;
        dst[n] = unit;
    }
    out.truncate(qsizetype(n));
    return out;
}

RecordDecoder::RecordDecoder(CorvanaSQLiteParser& engine, const quint8* payload, const quint8* pageEnd,
                             qint64 localSize, qint64 payloadSize)
    : m_engine(engine)
    , m_payload(payload)
    , m_localSize(localSize)
    , m_payloadSize(payloadSize)
    , m_overflow(engine.m_vecOverflowPage)
{
    const qint64 onPage = pageEnd > payload ? qint64(pageEnd - payload) : 0;
    m_localAvailable = std::min(localSize, onPage);
    m_pageEnd = pageEnd;
    m_seg = payload;
    m_segLen = std::max<qint64>(m_localAvailable, 0);
    // The chain of a record holds exactly the pages its payload needs; never more than the file has.
    const qint64 usable = engine.UsableSize() - 4;
    qint64 needed = engine.m_nPageCount;
    if (payloadSize > localSize && usable > 0)
        needed = std::min(needed, (payloadSize - localSize - 1) / usable + 1); // no overflow near INT64_MAX
    else
        needed = 0;
    m_pageBudget = needed;
    if (engine.m_bExporting)
        m_purpose = engine.m_nExportType == EXPORT_SQLITE ? Purpose::ExportSqlite : Purpose::ExportText;
}

bool RecordDecoder::NextSegment()
{
    quint32 next = 0;
    if (!m_onOverflow) {
        // The first overflow page number stands right after the local part, inside the page.
        if (m_localAvailable != m_localSize || m_payload + m_localSize + 4 > m_pageEnd)
            return false;
        next = Get32(m_payload + m_localSize);
    } else {
        next = Get32(m_overflow.data());
    }
    if (next == 0 || qint64(next) > m_engine.m_nPageCount || m_pagesRead >= m_pageBudget)
        return false;
    // A page already read in this walk (as a b-tree page or by another record's chain), or
    // earlier in this chain, ends the chain: in a sound file no two records share a page.
    if (CorvanaSQLiteParser::BtreeWalk* walk = m_engine.m_pActiveWalk) {
        if (next >= walk->visited.size() || walk->visited[next])
            return false;
        walk->visited[next] = true;
    } else if (!m_chain.insert(next).second) {
        return false; // outside a walk, only this record's own chain is checked
    }
    if (m_overflow.size() != size_t(m_engine.m_nPageSize))
        m_overflow.resize(size_t(m_engine.m_nPageSize));
    if (!m_engine.ReadPage(next, m_overflow.data()))
        return false;
    ++m_pagesRead;
    m_onOverflow = true;
    m_seg = m_overflow.data() + 4;
    m_segLen = m_engine.UsableSize() - 4; // the reserved bytes at the page's end are no payload
    m_segPos = 0;
    return true;
}

qint64 RecordDecoder::BytesStillReadable() const
{
    return (m_segLen - m_segPos) + (m_pageBudget - m_pagesRead) * (m_engine.UsableSize() - 4);
}

bool RecordDecoder::ReadBytes(qint64 count, std::vector<quint8>& out)
{
    out.clear(); // keeps its capacity
    // Grow with what is really read; the size a record claims never sizes the buffer alone.
    out.reserve(size_t(std::min({count, BytesStillReadable(), qint64(1) << 20})));
    return Take(count, [&](const quint8* p, qint64 n) { out.insert(out.end(), p, p + n); });
}

void RecordDecoder::Decode(ItemList& items, const QString& strTableName)
{
    m_engine.m_bLastRecordWhole = false;
    if (m_localSize <= 0 || m_localAvailable <= 0)
        return;
    qint64 headerSize = 0;
    const int n = btree::ReadVarint(m_payload, m_payload + m_localAvailable, headerSize);
    if (n == 0 || !(n < headerSize && headerSize <= std::max(m_localSize, m_payloadSize)))
        return;
    // The values begin right after the header. A header longer than the local part (a table of a
    // thousand columns and more) goes on on the overflow chain, and is read from there first.
    const quint8* header = m_payload;
    if (headerSize <= m_localAvailable) {
        m_segPos = headerSize;
    } else {
        if (!ReadBytes(headerSize, m_header))
            return;
        header = m_header.data();
    }
    const quint8* headerEnd = header + headerSize;

    const bool schemaRow = !m_engine.m_bSchemaRead;
    QString entry;
    QString kindText; // the type column
    QString sqlText;  // the sql column
    int position = 0;
    qint64 typePos = n;
    while (typePos < headerSize) {
        qint64 t = 0;
        const int len = btree::ReadVarint(header + typePos, headerEnd, t);
        if (len == 0)
            break; // a serial type that runs past the header ends the record
        typePos += len;

        ITEM item;
        bool isText = false;
        if (!DecodeValue(t, strTableName, item, isText))
            break; // the payload ended, or a media folder could not be made
        if (schemaRow) {
            if (!entry.isEmpty())
                entry += QLatin1Char(',');
            entry += item.strText;
            if (isText && position == 0)
                kindText = item.strText;
            if (isText && position == 4)
                sqlText = item.strText;
            ++position;
        }
        items.push_back(std::move(item));
    }
    m_engine.m_bLastRecordWhole = typePos == headerSize;
    if (schemaRow)
        FileSchemaEntry(entry, kindText, sqlText);
}

bool RecordDecoder::DecodeValue(qint64 t, const QString& strTableName, ITEM& item, bool& isText)
{
    const qint64 size = SerialTypeSize(t);
    if (size < 0)
        return false;
    // Numbers of exported rows carry no text: their fields are made from the number itself.
    const bool show = m_purpose == Purpose::Show;
    switch (t) {
    case 0:
        item.strText = QStringLiteral("NULL");
        return true;
    case 8:
    case 9:
        item.eType = StoredType::Integer;
        item.nInteger = t - 8;
        if (show)
            item.strText = t == 8 ? QStringLiteral("0") : QStringLiteral("1");
        return true;
    case 10:
    case 11:
        return true; // types the format reserves: an empty value
    default:
        break;
    }
    if (t <= 7) {
        quint8 bytes[8] = {};
        qint64 got = 0;
        if (!Take(size, [&](const quint8* p, qint64 k) { std::memcpy(bytes + got, p, size_t(k)); got += k; }))
            return false;
        if (t == 7) {
            quint64 bits = quint64(GetSigned(bytes, 8));
            item.eType = StoredType::Real;
            std::memcpy(&item.dReal, &bits, sizeof item.dReal);
            if (show)
                item.strText = FormatFixedDouble(item.dReal, 6);
        } else {
            item.eType = StoredType::Integer;
            item.nInteger = GetSigned(bytes, int(size));
            if (show)
                item.strText = QString::number(item.nInteger);
        }
        return true;
    }

    const bool blob = (t % 2) == 0;
    item.eType = blob ? StoredType::Blob : StoredType::Text;
    if (m_purpose == Purpose::ExportSqlite)
        return ReadExact(size, item); // every text and BLOB whole, whatever its length
    if (blob)
        return DecodeBlob(size, false, strTableName, item);
    isText = true;
    // Texts longer than a page of an ordinary table show as "Blob" and go to a media file; in
    // UTF-16 the code units are counted, in either byte order.
    const quint32 encoding = m_engine.m_nTextEncoding;
    const qint64 measured = (encoding == TEXTENC_UTF16LE || encoding == TEXTENC_UTF16BE) ? size / 2 : size;
    const bool longText = m_engine.m_bSchemaRead && measured > m_engine.m_nPageSize;
    if (!m_engine.m_bSchemaRead)
        return DecodeText(size, item, false, true); // a schema text exactly as stored
    if (!longText || (m_purpose == Purpose::ExportText && !BlobValueWriter::WritesMediaFiles(m_engine)))
        return DecodeText(size, item, show); // without media files a long text is written whole
    return DecodeBlob(size, true, strTableName, item);
}

bool RecordDecoder::ReadExact(qint64 size, ITEM& item)
{
    QByteArray& out = item.baExact;
    out = QByteArray("", 0); // not null: an empty text or BLOB stays one
    // Grows with what is really read; the size a record claims never sizes the buffer alone.
    out.reserve(qsizetype(std::min({size, BytesStillReadable(), qint64(1) << 20})));
    return Take(size, [&](const quint8* p, qint64 n) { out.append(reinterpret_cast<const char*>(p), qsizetype(n)); });
}

bool RecordDecoder::DecodeText(qint64 size, ITEM& item, bool trim, bool whole)
{
    const quint8* bytes = nullptr;
    std::vector<quint8>& gathered = m_engine.m_vecValueBytes;
    if (size <= m_segLen - m_segPos) {
        bytes = m_seg + m_segPos; // wholly inside the current segment: no copy
        m_segPos += size;
    } else {
        if (!ReadBytes(size, gathered))
            return false;
        bytes = gathered.data();
    }
    QString text;
    platform::Guarded("CorvanaSQLiteParser::describeContent", __LINE__, [&] {
        const quint32 encoding = m_engine.m_nTextEncoding;
        if (encoding == TEXTENC_UTF16LE || encoding == TEXTENC_UTF16BE)
            text = DecodeUtf16Text(bytes, size, encoding == TEXTENC_UTF16BE, whole);
        else if (whole)
            text = platform::Utf8ToUtf16(reinterpret_cast<const char*>(bytes),
                                         qsizetype(std::min<qint64>(size, INT32_MAX)));
        else
            text = m_engine.COnverMultibyteUnicode(bytes, qint32(std::min<qint64>(size, INT32_MAX)));
        if (trim)
            text = TrimCSpace(text);
    });
    platform::Guarded("CorvanaSQLiteParser::describeContent", __LINE__, [&] { item.strText = std::move(text); });
    return true;
}

bool RecordDecoder::DecodeBlob(qint64 size, bool longText, const QString& strTableName, ITEM& item)
{
    BlobValueWriter writer(m_engine, size, longText, strTableName);
    const auto& observer = m_engine.m_fnBlobPieceObserver;
    const bool complete = Take(size, [&](const quint8* p, qint64 n) {
        if (observer)
            observer(size, p, n);
        writer.Piece(p, n);
    });
    if (!complete || !writer.Ok())
        return false;
    writer.Finish(item);
    return writer.Ok(); // false: its media folder could not be made, and the record ends here
}

SchemaKind SchemaKindOf(const QString& type, const QString& sql)
{
    // The statement's leading words, in any letter case, blanks and comments before them allowed.
    SqlTokens tokens(sql);
    if (!IsWord(tokens.Next(), "CREATE"))
        return SchemaKind::None;
    QStringView word = tokens.Next();
    const bool temporary = IsWord(word, "TEMP") || IsWord(word, "TEMPORARY");
    if (temporary)
        word = tokens.Next();
    SchemaKind kind = SchemaKind::None;
    if (IsWord(word, "TABLE"))
        kind = SchemaKind::Table;
    else if (IsWord(word, "VIEW"))
        kind = SchemaKind::View;
    else if (IsWord(word, "TRIGGER"))
        kind = SchemaKind::Trigger;
    else if (!temporary && (IsWord(word, "INDEX") || (IsWord(word, "UNIQUE") && IsWord(tokens.Next(), "INDEX"))))
        kind = SchemaKind::Index;
    // The row's own type must be one of the four kinds: any other record is no schema row.
    for (const char* known : {"table", "index", "view", "trigger"})
        if (type == QLatin1String(known))
            return kind;
    return SchemaKind::None;
}

void RecordDecoder::FileSchemaEntry(const QString& entry, const QString& type, const QString& sql)
{
    platform::Guarded("CorvanaSQLiteParser::describeContent", __LINE__, [&] {
        // One list at most, by what the entry is; words elsewhere in its name or body change nothing.
        // A TEMP table's text is filed with the tables too: it shows from a definition of our own.
        switch (SchemaKindOf(type, sql)) {
        case SchemaKind::Table:
            m_engine.m_pTableSqlList->append(entry);
            break;
        case SchemaKind::Index:
            m_engine.m_pIndexList->append(entry);
            break;
        case SchemaKind::View:
            m_engine.m_pViewList->append(entry);
            break;
        case SchemaKind::Trigger:
            m_engine.m_pTriggerList->append(entry);
            break;
        case SchemaKind::None:
            break;
        }
    });
}

void CorvanaSQLiteParser::describeContent(const quint8* pPayload, const quint8* pPageEnd, qint64 nLocalSize,
                                          qint64 nPayloadSize, ItemList& items, const QString& strTableName)
{
    platform::Guarded("CorvanaSQLiteParser::describeContent", __LINE__, [&] {
        RecordDecoder decoder(*this, pPayload, pPageEnd, nLocalSize, nPayloadSize);
        decoder.Decode(items, strTableName);
    });
}
