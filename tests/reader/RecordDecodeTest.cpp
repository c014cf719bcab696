// Record decoding on crafted payloads: serial types, texts, the payload stream over overflow
// pages, and BLOB pieces.
#include "fixtures/DbBuilder.h"
#include "fixtures/TestEnvironment.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr qint64 kU = 512;

QByteArray Varint(quint64 v)
{
    if (v > 0x00FFFFFFFFFFFFFFull) {
        QByteArray out(9, '\0');
        out[8] = char(v & 0xFF);
        v >>= 8;
        for (int i = 7; i >= 0; --i) {
            out[i] = char((v & 0x7F) | 0x80);
            v >>= 7;
        }
        return out;
    }
    QByteArray out;
    out.prepend(char(v & 0x7F));
    v >>= 7;
    while (v) {
        out.prepend(char((v & 0x7F) | 0x80));
        v >>= 7;
    }
    return out;
}

struct Value {
    quint64 type;
    QByteArray body;
};

QByteArray Record(const std::vector<Value>& values)
{
    QByteArray types;
    QByteArray bodies;
    for (const Value& v : values) {
        types += Varint(v.type);
        bodies += v.body;
    }
    // The header size counts its own varint (one byte for these records).
    return Varint(quint64(types.size() + 1)) + types + bodies;
}

Value Text(const QByteArray& utf8)
{
    return {quint64(13 + 2 * utf8.size()), utf8};
}

Value BlobValue(const QByteArray& bytes)
{
    return {quint64(12 + 2 * bytes.size()), bytes};
}

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// What the file format keeps on a 512-byte table-leaf page: all of a payload up to X = U - 35 = 477
// bytes, else M = (U - 12) * 32 / 255 - 23 = 39 bytes plus what fills the last overflow page.
qint64 TableLeafLocalSize(qint64 payload)
{
    if (payload <= 477)
        return payload;
    const qint64 k = 39 + (payload - 39) % (kU - 4);
    return k <= 477 ? k : 39;
}

// A file of 512-byte pages: the engine reads overflow pages from it.
class Crafted : public testing::Test {
protected:
    TestFolders folders;
    MessageBoxRecorder boxes;
    CorvanaSQLiteParser engine;
    QByteArray file = QByteArray(qsizetype(kU * 16), '\0');
    std::vector<quint8> page = std::vector<quint8>(size_t(kU), 0);

    void SetUp() override { engine.m_bSchemaRead = true; }

    void OpenFile()
    {
        const QString path = folders.Path("crafted.db");
        WriteFileBytes(path, file);
        ASSERT_TRUE(engine.OpenDatabaseFile(path));
        engine.m_nPageSize = kU;
        engine.m_nPageCount = file.size() / kU;
        engine.m_nFileSize = file.size();
    }

    // Lays a table-leaf payload out behind cellHeader: its local part on the page, the rest on
    // overflow pages 2, 3, ... Returns the local size.
    qint64 Place(const QByteArray& payload, quint32 firstOverflow = 2, const QByteArray& cellHeader = {})
    {
        engine.m_nPageSize = kU;
        const qint64 local = TableLeafLocalSize(payload.size());
        std::copy(cellHeader.begin(), cellHeader.end(), page.begin());
        std::copy(payload.begin(), payload.begin() + local, page.begin() + cellHeader.size());
        if (local < payload.size()) {
            auto put32 = [](uchar* p, quint32 v) {
                p[0] = uchar(v >> 24);
                p[1] = uchar(v >> 16);
                p[2] = uchar(v >> 8);
                p[3] = uchar(v);
            };
            put32(page.data() + cellHeader.size() + local, firstOverflow);
            qint64 at = local;
            for (quint32 n = 2; at < payload.size(); ++n) {
                uchar* over = reinterpret_cast<uchar*>(file.data()) + (n - 1) * kU;
                const qint64 chunk = std::min<qint64>(kU - 4, payload.size() - at);
                put32(over, at + chunk < payload.size() ? n + 1 : 0);
                std::memcpy(over + 4, payload.constData() + at, size_t(chunk));
                at += chunk;
            }
        }
        OpenFile();
        return local;
    }

    QStringList Decode(const QByteArray& payload, quint32 firstOverflow = 2, ItemList* keep = nullptr)
    {
        const qint64 local = Place(payload, firstOverflow);
        ItemList items;
        engine.describeContent(page.data(), page.data() + kU, local, payload.size(), items, "t");
        QStringList texts;
        for (const ITEM& item : items)
            texts.append(item.strText);
        if (keep)
            *keep = std::move(items);
        return texts;
    }
};

TEST_F(Crafted, SerialTypesGiveTheirTexts)
{
    struct Case {
        Value value;
        QString text;
    };
    const Case cases[] = {
        {{1, Hex("FF")}, "-1"},
        {{1, Hex("7F")}, "127"},
        {{2, Hex("8000")}, "-32768"},
        {{3, Hex("FFFFFE")}, "-2"},
        {{4, Hex("7FFFFFFF")}, "2147483647"},
        {{5, Hex("FFFFFFFFFFFE")}, "-2"},
        {{5, Hex("7FFFFFFFFFFF")}, "140737488355327"},
        {{6, Hex("8000000000000000")}, "-9223372036854775808"},
        {{7, Hex("400921FB54442D18")}, "3.141593"},
        {{7, Hex("4004000000000000")}, "2.500000"},
        {{8, {}}, "0"},
        {{9, {}}, "1"},
        {{10, {}}, ""},
        {{11, {}}, ""},
        {Text("  ab\r\n"), "ab"},
        {Text("\t\v\f x y \n"), "x y"},
        {Text(QByteArray("ab\0cd", 5)), "ab"},
        {Text("h\xC3\xA9"), QString::fromUtf16(u"h\u00E9")},
        {Text("\xFF"), QString(QChar(0xFFFD))},
        {BlobValue("xyz"), "Blob"},
        {BlobValue({}), "Blob"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(Record({c.value, Text("next")})), (QStringList {c.text, "next"})) << c.value.type;
    }
}

TEST_F(Crafted, NullAndEmptyTextItems)
{
    ItemList items;
    EXPECT_EQ(Decode(Record({{0, {}}, Text(""), Text("NULL")}), 2, &items), (QStringList {"NULL", "", "NULL"}));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].IsNull());
    EXPECT_FALSE(items[2].IsNull()); // a stored text "NULL" stays text
    EXPECT_EQ(items[1].pData(), nullptr);
    EXPECT_EQ(items[1].nLength(), 0u);
    EXPECT_EQ(items[2].nLength(), 8u);
    EXPECT_EQ(items[2].pData()[4], 0); // zero-terminated
}

TEST_F(Crafted, BadHeadersYieldNoItems)
{
    EXPECT_TRUE(Decode(Hex("01")).isEmpty());           // a header without serial types
    EXPECT_TRUE(Decode(Hex("7F0101")).isEmpty());       // a header longer than the payload
    EXPECT_TRUE(Decode(QByteArray()).isEmpty());        // no payload
    EXPECT_EQ(Decode(Hex("030181") + Hex("05")), QStringList {"5"}); // a type that runs past the header ends it
}

TEST_F(Crafted, TextsThatDoNotFitAPage)
{
    const QByteArray longText(600, 'L');
    EXPECT_EQ(Decode(Record({Text(longText), Text("after")})), (QStringList {"Blob", "after"}));
    engine.m_bSchemaRead = false; // a schema row: always text
    EXPECT_EQ(Decode(Record({Text(longText), Text("after")})), (QStringList {QString(longText), "after"}));
    engine.m_bSchemaRead = true;

    // UTF-16 texts are measured in code units, in either byte order.
    QByteArray le, be;
    for (int i = 0; i < 300; ++i) {
        le += "A";
        le += '\0';
        be += '\0';
        be += "B";
    }
    engine.m_nTextEncoding = TEXTENC_UTF16LE;
    EXPECT_EQ(Decode(Record({Text(le)})), QStringList {QString(300, 'A')});
    engine.m_nTextEncoding = TEXTENC_UTF16BE;
    EXPECT_EQ(Decode(Record({Text(be)})), QStringList {QString(300, 'B')});
    EXPECT_EQ(Decode(Record({Text(be + be)})), QStringList {"Blob"});
    engine.m_nTextEncoding = TEXTENC_UTF16LE;
    EXPECT_EQ(Decode(Record({Text(QByteArray("A\0B", 3))})), QStringList {"A"}); // an odd last byte is dropped
    engine.m_nTextEncoding = 42; // any other value reads as UTF-8
    EXPECT_EQ(Decode(Record({Text("x")})), QStringList {"x"});
}

TEST_F(Crafted, AHeaderLongerThanTheLocalPartIsReadFromTheChain)
{
    // 600 one-byte integers: the header alone (602 bytes) does not fit the 39 local bytes.
    QByteArray values;
    QStringList expected;
    for (int i = 0; i < 600; ++i) {
        values += char(i % 100);
        expected << QString::number(i % 100);
    }
    ASSERT_EQ(Varint(602).size(), 2);
    const QByteArray payload = Varint(602) + QByteArray(600, char(1)) + values;
    EXPECT_EQ(Decode(payload), expected);
    EXPECT_TRUE(engine.m_bLastRecordWhole);
    EXPECT_TRUE(Decode(payload, 0).isEmpty()); // no chain: no header, no values
    EXPECT_FALSE(engine.m_bLastRecordWhole);
}

TEST_F(Crafted, ValuesFollowEachOtherOnOverflowPages)
{
    // The second value ends 10 bytes into the second overflow page; the third starts right there.
    const qint64 payloadSize = 1000;
    engine.m_nPageSize = kU;
    const qint64 local = TableLeafLocalSize(payloadSize);
    const qint64 thirdLength = payloadSize - (local + (kU - 4) + 10);
    const QByteArray third(qsizetype(thirdLength), 'z');
    const qint64 firstLength = 20;
    const qint64 header = 1 + Varint(quint64(12 + 2 * firstLength)).size() + 2 + Varint(quint64(13 + 2 * thirdLength)).size();
    const qint64 secondLength = local + (kU - 4) + 10 - header - firstLength;
    ASSERT_GT(secondLength, 0);
    QByteArray second(qsizetype(secondLength), '\0');
    for (qsizetype i = 0; i < second.size(); ++i)
        second[i] = char(i * 7);
    const QByteArray payload = Record({BlobValue(QByteArray(firstLength, 'f')), BlobValue(second), Text(third)});
    ASSERT_EQ(payload.size(), payloadSize);

    QByteArray seen;
    engine.m_fnBlobPieceObserver = [&](qint64 size, const quint8* p, qint64 n) {
        if (size == secondLength)
            seen.append(reinterpret_cast<const char*>(p), qsizetype(n));
    };
    EXPECT_EQ(Decode(payload), (QStringList {"Blob", "Blob", QString(third)}));
    EXPECT_EQ(seen, second); // every byte, in order, across the page boundaries
}

// The cell decoder finds where the local part ends by itself: a payload of exactly the largest
// local size stays whole on the page, one byte more sends all but 39 bytes to overflow pages.
TEST_F(Crafted, LargestLocalPayloadAndOneByteMore)
{
    struct Case {
        int textLength;
        quint32 firstOverflow;
        qint64 local;
        bool decoded;
    };
    const Case cases[] = {
        {474, 0, 477, true},  // payload 477: nothing is read beyond the page
        {475, 2, 39, true},   // payload 478: the rest comes from page 2
        {475, 0, 39, false},  // ... and without a chain the text is cut off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textLength);
        const QByteArray text(c.textLength, 'q');
        const QByteArray payload = Record({Text(text)});
        ASSERT_EQ(payload.size(), c.textLength + 3);
        Place(payload, c.firstOverflow, Varint(quint64(payload.size())) + Varint(1));
        ItemList items;
        qint64 local = 0;
        QString rowid;
        engine.page_usage_cell(13, page.data(), page.data() + kU, 5, local, items, rowid, "t");
        EXPECT_EQ(local, c.local);
        EXPECT_EQ(items.size(), c.decoded ? 1u : 0u);
        if (c.decoded && !items.empty()) {
            EXPECT_EQ(items[0].strText, QString(text));
        }
    }
}

TEST_F(Crafted, AChainThatEndsEarlyEndsTheRecord)
{
    const QByteArray payload = Record({Text("first"), BlobValue(QByteArray(1500, 'b')), Text("last")});
    EXPECT_EQ(Decode(payload), (QStringList {"first", "Blob", "last"}));
    EXPECT_EQ(Decode(payload, 99), QStringList {"first"}); // beyond the page count
    EXPECT_EQ(Decode(payload, 0), QStringList {"first"});  // no first page

    // A payload size near the largest 64-bit number (a damaged cell) reads what the chain holds.
    {
        const qint64 local = Place(payload);
        ItemList items;
        engine.describeContent(page.data(), page.data() + kU, local, INT64_MAX - 100, items, "t");
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[2].strText, "last");
    }

    // A chain that runs in a loop (page 2 names itself as its next page).
    const qint64 local = Place(payload);
    file[qsizetype(kU)] = 0;
    file[qsizetype(kU) + 1] = 0;
    file[qsizetype(kU) + 2] = 0;
    file[qsizetype(kU) + 3] = 2;
    OpenFile();
    ItemList items;
    engine.describeContent(page.data(), page.data() + kU, local, payload.size(), items, "t");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].strText, "first");
}

TEST(BlobPieces, ATenThousandByteBlobArrivesInOrder)
{
    TestFolders folders;
    MessageBoxRecorder boxes;
    const QString db = folders.Path("blob.db");
    std::vector<uint8_t> bytes(10000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t((i * 131) ^ (i >> 8));
    {
        DbBuilder b(db, DbOptions {4096});
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB, after TEXT)");
        b.Run("INSERT INTO t(b, after) VALUES(?, ?)", {Blob {bytes}, std::string("tail")});
    }
    CorvanaSQLiteParser engine;
    ASSERT_TRUE(OpenLikeTheViewer(engine, db));
    std::vector<uint8_t> seen;
    int pieces = 0;
    engine.m_fnBlobPieceObserver = [&](qint64 size, const quint8* p, qint64 n) {
        EXPECT_EQ(size, 10000);
        seen.insert(seen.end(), p, p + n);
        ++pieces;
    };
    auto shown = ShowTable(engine, db, "t");
    EXPECT_EQ(seen, bytes);
    EXPECT_EQ(pieces, 3); // the local part, then one piece per overflow page
    ASSERT_EQ(shown->pane.lists[0].size(), 1u);
    EXPECT_EQ(shown->pane.lists[0][0], (QStringList {"1", "Blob", "tail"}));
}

// A real as the exports write it: the shortest text that reads back to the same double, and one
// that still reads as a real (".0" on an integral value).
TEST(RealText, ShortestTextThatReadsBackToTheSameDouble)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {-7.25, "-7.25"},
        {0.1234567, "0.1234567"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {3.0, "3.0"},
        {-2.0, "-2.0"},
        {123456.0, "123456.0"},
        {9007199254740993.0, "9007199254740992.0"}, // not a double: the nearest one is written
        {1e15, "1e+15"},                            // shorter than its fifteen zeros
        {1e-9, "1e-09"},
        {5e-324, "5e-324"}, // the smallest subnormal
        {1e-308, "1e-308"},
        {1e308, "1e+308"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = FormatShortestDouble(c.value);
        EXPECT_EQ(text.toStdString(), c.text);
        const double back = std::strtod(text.toLatin1().constData(), nullptr);
        EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0) << "reads back as " << back;
    }
    // Not numbers (a damaged file can hold them): their own words, with nothing added.
    EXPECT_EQ(FormatShortestDouble(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(FormatShortestDouble(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(FormatShortestDouble(std::numeric_limits<double>::quiet_NaN()), "nan");
}

} // namespace
