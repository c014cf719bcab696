// Deleted rows: crafted leaf pages for the exact rules of both searches, and real pages from the
// library with rows deleted from the middle (a freeblock) and the end (unallocated space).
#include "fixtures/DbBuilder.h"
#include "fixtures/TestEnvironment.h"

#include <algorithm>

namespace {

constexpr int kU = 512;

struct Column {
    const char* name;
    const char* type;
    const char* notNull;
    const char* pk;
};

struct DeletedExport : IExportTarget {
    std::vector<ItemList> rows;
    bool CreateTableInFile(const QString&) override { return true; }
    bool InsertRowInTable(const ItemList* values, IStatusText*, const QString&, const QString& text, const QString&,
                          bool deleted) override
    {
        EXPECT_TRUE(text.isEmpty());
        EXPECT_TRUE(deleted);
        if (values)
            rows.push_back(*values);
        return true;
    }
};

// A table leaf page built byte by byte.
struct LeafPage {
    std::vector<quint8> bytes = std::vector<quint8>(kU, 0);
    LeafPage()
    {
        bytes[0] = 13;
        Put16(5, kU); // content area starts at the end: all free
    }
    void Put16(int at, int v)
    {
        bytes[size_t(at)] = quint8(v >> 8);
        bytes[size_t(at) + 1] = quint8(v);
    }
    // A freeblock at off holding body; next is the following freeblock's offset.
    void Freeblock(int off, const QByteArray& body, int next = 0, int size = -1)
    {
        if (off < Get16(5))
            Put16(5, off); // freeblocks lie in the cell content area
        Put16(off, next);
        Put16(off + 2, size >= 0 ? size : int(body.size()) + 4);
        std::copy(body.begin(), body.end(), bytes.begin() + off + 4);
    }
    void FirstFreeblock(int off) { Put16(1, off); }
    int Get16(int at) const
    {
        const int v = (bytes[size_t(at)] << 8) | bytes[size_t(at) + 1];
        return v == 0 ? 65536 : v;
    }
    // Unallocated space: from after the (empty) pointer array up to the content start.
    void Unallocated(const QByteArray& area)
    {
        std::copy(area.begin(), area.end(), bytes.begin() + 8);
        Put16(5, 8 + int(area.size()));
    }
};

class Deleted : public testing::Test {
protected:
    TestFolders folders;
    MessageBoxRecorder boxes;
    CorvanaSQLiteParser engine;

    void SetUp() override
    {
        engine.m_nPageSize = kU;
        engine.m_nPageCount = 10;
    }

    void Columns(std::initializer_list<Column> columns)
    {
        engine.m_lstColumnInfo.clear();
        engine.m_lstColumnNames.clear();
        for (const Column& c : columns) {
            auto info = std::make_shared<SQLiteColumnInfo>();
            info->m_strName = c.name;
            info->m_strType = c.type;
            info->m_strNotNull = c.notNull;
            info->m_strPrimaryKey = c.pk;
            info->m_strAutoIncrement = "0";
            engine.m_lstColumnInfo.push_back(info);
            engine.m_lstColumnNames.append(c.name);
        }
    }

    // The rows the search finds in the page, the unallocated space first, as they show.
    std::vector<QStringList> Shown(const LeafPage& page)
    {
        std::vector<QStringList> shown;
        const std::optional<DeletedSearchInput> input = engine.DeletedSearchInputFor(page.bytes.data(), 0);
        if (!input)
            return shown;
        for (const auto& found : {SearchUnallocatedSpace(*input, 0), SearchFreeblocks(*input, 0)}) {
            for (const CorvanaSQLiteParser::DeletedRow& row : engine.DeletedRowsOf(*input, found)) {
                QStringList texts;
                for (const ITEM& value : row.values)
                    texts.append(value.strText);
                shown.push_back(texts);
            }
        }
        return shown;
    }

    // The rows shown from a page whose only deleted space is one freeblock at off holding body.
    std::vector<QStringList> ShownFromFreeblock(int off, const QByteArray& body)
    {
        LeafPage page;
        page.FirstFreeblock(off);
        page.Freeblock(off, body);
        return Shown(page);
    }
};

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

using Rows = std::vector<QStringList>;

// A freed cell that starts a freeblock lost its first four bytes to the block's header; the body
// starts wherever those four bytes ended inside the cell.
TEST_F(Deleted, FreeblockBodies)
{
    struct Case {
        const char* name;
        std::initializer_list<Column> columns;
        QByteArray body;
        Rows rows;
    };
    const Column idKey {"a", "INTEGER", "0", "1"};
    const Column text {"b", "TEXT", "0", "0"};
    const Case cases[] = {
        // Payload size, rowid, header size and the rowid column's NULL type were overwritten.
        {"rowid column", {idKey, text}, Hex("117879"), {{"NULL", "xy"}}},
        // The rowid column need not be the first one.
        {"rowid column second", {text, {"id", "integer", "0", "1"}}, Hex("1700") + "hello", {{"hello", "NULL"}}},
        // Two cell varints and the header size: the body starts at the first serial type.
        {"no key", {{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}}, Hex("170168656C6C6F03"), {{"hello", "3"}}},
        // Four bytes of cell varints: the header size leads the body.
        {"header first", {{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}}, Hex("03170168656C6C6F03"),
         {{"hello", "3"}}},
        // A rowid of three bytes left its last byte in front of the header.
        {"inside the rowid", {{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}}, Hex("2503170168656C6C6F03"),
         {{"hello", "3"}}},
        // A two-byte serial type (a text of 60 bytes) kept its last byte; its first is told by the size.
        {"half a serial type", {{"a", "VARCHAR(30)", "0", "0"}, {"b", "INT", "0", "0"}},
         Hex("0501") + QByteArray(60, 'w') + Hex("07"), {{QString(60, 'w'), "7"}}},
        // The first value's type is told by the block's size: a 2-byte integer.
        {"first type from the size", {{"a", "INT UNSIGNED", "0", "0"}, {"b", "TEXT", "0", "0"}},
         Hex("11") + Hex("0102") + "xy", {{"258", "xy"}}},
        // Declared types by the library's affinity rules, any letter case.
        {"affinity rules", {{"a", "text", "0", "0"}, {"b", "Clob", "0", "0"}, {"c", "int", "0", "0"}},
         Hex("04151101") + "abcdxy" + Hex("2A"), {{"abcd", "xy", "42"}}},
        // A BLOB keeps its column: empty, and the next value is read after its bytes.
        {"blob column", {{"a", "BLOB", "0", "0"}, {"b", "TEXT", "0", "0"}}, Hex("0312110102036B6B"), {{"", "kk"}}},
        {"real", {{"a", "FLOAT", "0", "0"}, {"b", "TEXT", "0", "0"}}, Hex("070F") + Hex("4004000000000000") + "z",
         {{"2.500", "z"}}},
        {"zero and one", {{"a", "REAL", "0", "0"}, {"b", "INTEGER", "0", "0"}, {"c", "TEXT", "0", "0"}},
         Hex("08090F") + "z", {{"0", "1", "z"}}},
        // A record of no value bytes (only NULL, 0 and 1) is too little to go by.
        {"no value bytes", {{"a", "REAL", "0", "0"}, {"b", "INTEGER", "0", "0"}}, Hex("0809"), {}},
        {"varchar and datetime", {{"a", "VARCHAR(20)", "0", "0"}, {"b", "DATETIME", "0", "0"}}, Hex("1111") + "abxy",
         {{"ab", "xy"}}},
        // A NULL keeps its column too.
        {"null in the middle", {{"a", "TEXT", "0", "0"}, {"b", "INT", "0", "0"}, {"c", "TEXT", "0", "0"}},
         Hex("0400000F") + "q", {{"", "", "q"}}},
        // Neither is believed: a value reaching past the block, a text that is no clean UTF-8, a
        // type the column cannot hold, a first value of no bytes (NULL, 0 or 1?).
        {"runs past the block", {{"a", "REAL", "0", "0"}, {"b", "TEXT", "0", "0"}}, Hex("017F056162"), {}},
        {"not clean text", {{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}}, Hex("1301") + Hex("FF0102") + Hex("05"),
         {}},
        {"type the column cannot hold", {{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}}, Hex("0113") + "x" + "y", {}},
        {"first value of no bytes", {{"a", "INTEGER", "0", "0"}, text}, Hex("117879"), {}},
        // Texts are not trimmed; a line break stays inside its one value.
        {"line break", {idKey, text}, Hex("19") + " a\r\nb ", {{"NULL", " a\r\nb "}}},
        // Nothing but empties is no row at all.
        {"empty", {idKey, text}, Hex("0000"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Columns(c.columns);
        EXPECT_EQ(ShownFromFreeblock(100, c.body), c.rows);
    }
}

TEST_F(Deleted, FreeblockChain)
{
    Columns({{"a", "REAL", "0", "0"}, {"b", "INTEGER", "0", "0"}, {"c", "INTEGER", "0", "0"}});
    const QByteArray row1 = Hex("01010111" "2233");
    const QByteArray row2 = Hex("01010144" "5566");
    {
        SCOPED_TRACE("a chain of three, one of only four bytes");
        LeafPage page;
        page.FirstFreeblock(100);
        page.Freeblock(100, row1, 200);
        page.Freeblock(200, {}, 300);
        page.Freeblock(300, row2);
        EXPECT_EQ(Shown(page), (Rows {{"17", "34", "51"}, {"68", "85", "102"}}));
    }
    {
        SCOPED_TRACE("a block too small for a record yields nothing; the chain goes on");
        LeafPage page;
        page.FirstFreeblock(100);
        page.Freeblock(100, Hex("0101"), 300);
        page.Freeblock(300, row2);
        EXPECT_EQ(Shown(page), (Rows {{"68", "85", "102"}}));
    }
    {
        SCOPED_TRACE("a chain pointing backwards ends after the current block");
        LeafPage page;
        page.FirstFreeblock(200);
        page.Freeblock(200, row1, 100);
        page.Freeblock(100, row2, 200);
        EXPECT_EQ(Shown(page), (Rows {{"17", "34", "51"}}));
    }
    {
        SCOPED_TRACE("a block whose first varint runs past its end is passed over");
        Columns({{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}});
        LeafPage page;
        page.FirstFreeblock(100);
        page.Freeblock(100, Hex("8585"), 300);
        page.Freeblock(300, Hex("170168656C6C6F03"));
        EXPECT_EQ(Shown(page), (Rows {{"hello", "3"}}));
        Columns({{"a", "REAL", "0", "0"}, {"b", "INTEGER", "0", "0"}, {"c", "INTEGER", "0", "0"}});
    }
    {
        SCOPED_TRACE("blocks outside the page");
        LeafPage page;
        page.FirstFreeblock(kU - 2);
        EXPECT_EQ(Shown(page), Rows {});
        page.FirstFreeblock(400);
        page.Freeblock(400, row1, 0, 200);
        EXPECT_EQ(Shown(page), Rows {});
    }
}

// The unallocated space holds cells freed whole and cells behind the four-byte header they got
// when they were freed at the start of the content area.
TEST_F(Deleted, UnallocatedSpace)
{
    struct Case {
        const char* name;
        std::initializer_list<Column> columns;
        QByteArray area;
        Rows rows;
    };
    const Column text {"a", "TEXT", "0", "0"};
    const Column integer {"b", "INTEGER", "0", "0"};
    const QByteArray hello = Hex("03170168656C6C6F03"); // the record: hello, 3
    const Case cases[] = {
        {"a whole cell", {text, integer}, Hex("0000") + Hex("0905") + hello + Hex("00"), {{"hello", "3"}}},
        // A whole cell keeps its rowid, which the rowid column shows.
        {"the rowid survives", {{"id", "INTEGER", "0", "1"}, text}, Hex("068100") + Hex("030013") + "abc",
         {{"128", "abc"}}},
        {"behind a block header", {text, integer}, Hex("0000000C") + Hex("170168656C6C6F03"), {{"hello", "3"}}},
        {"the header's size must fit the page", {text, integer}, Hex("0000FFF0") + Hex("170168656C6C6F03"), {}},
        {"rejected at the first column", {{"a", "INTEGER", "0", "0"}, integer}, Hex("0905") + hello, {}},
        {"NULL needs a column that may be NULL", {{"a", "TEXT", "1", "0"}, integer}, Hex("0405") + Hex("030001") + "\x03",
         {}},
        {"a NUMERIC column holds numbers and texts", {text, {"n", "NUMERIC", "0", "0"}},
         Hex("0501") + Hex("030F01") + "z" + "\x07" + Hex("0502") + Hex("030F0F") + "zy", {{"z", "7"}, {"z", "y"}}},
        // The payload size must equal the record it announces.
        {"payload size too large", {text, integer}, Hex("0A05") + hello, {}},
        {"cut short", {text, integer}, Hex("0905") + Hex("0317016865"), {}},
        // The text ends on the first byte of a character whose next byte is the integer.
        {"a text cut inside a character", {text, integer}, Hex("0605") + Hex("031101") + Hex("61C3A9"), {}},
        {"two records", {text, {"b", "REAL", "0", "0"}},
         Hex("0D01") + Hex("0311076162") + Hex("400C000000000000") + Hex("00000009") + Hex("1101636401"),
         {{"ab", "3.500"}, {"cd", "1"}}},
        {"line break kept in one value", {text, integer}, Hex("0907") + Hex("031701") + "a\r\nb\n" + Hex("02"),
         {{"a\r\nb\n", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Columns(c.columns);
        LeafPage page;
        page.Unallocated(c.area);
        EXPECT_EQ(Shown(page), c.rows);
    }
}

// A block reused from its end holds a later cell over the tail of the record freed first; once
// that cell is freed too, the first record's size still fits exactly and, in UTF-16, the later
// cell's bytes still read as clean text. The later cell is the row; the first one is not shown.
TEST_F(Deleted, LaterCellOverARecordsTail)
{
    Columns({{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}});
    engine.m_nTextEncoding = TEXTENC_UTF16LE;
    {
        SCOPED_TRACE("a whole cell at the end of a freeblock");
        LeafPage page;
        page.FirstFreeblock(100);
        // Header first: a text of 16 bytes ("ab" and the cell's first 12 bytes), then 5. The cell:
        // payload 10, rowid 128, the record ("xyz", 5), ending where the block ends.
        page.Freeblock(100, Hex("032D01") + Hex("61006200") + Hex("0A8100") + Hex("031901780079007A00") + Hex("05"));
        EXPECT_EQ(Shown(page), (Rows {{"xyz", "5"}}));
    }
    {
        SCOPED_TRACE("a block header inside the values, reaching past their end");
        LeafPage page;
        // A block of 14 bytes holding ("cd" and the next block's first two bytes, 0), and 9 bytes
        // into it a block of 16 bytes holding ("quay", 7).
        page.Unallocated(Hex("01F0000E") + Hex("031901") + Hex("63006400") + Hex("01F00010") + Hex("031D01")
                         + Hex("7100750061007900") + Hex("07"));
        EXPECT_EQ(Shown(page), (Rows {{"quay", "7"}}));
    }
    // The same two, each later piece more than 137 bytes long: a cell of that size has a payload
    // size of two bytes, and a block header's size takes both its bytes.
    const QByteArray q70 = QString(70, 'q').toUtf8();
    QByteArray q70Utf16;
    for (char c : q70)
        q70Utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    {
        SCOPED_TRACE("a long whole cell at the end of a freeblock");
        LeafPage page;
        page.FirstFreeblock(100);
        // A text of 152 bytes ("ab" and the cell's first 148), then 5. The cell: payload 145,
        // rowid 128, the record (70 q's, 5).
        page.Freeblock(100, Hex("04823D01") + Hex("61006200") + Hex("81118100") + Hex("04822501") + q70Utf16 + Hex("05"));
        EXPECT_EQ(Shown(page), (Rows {{QString(70, 'q'), "5"}}));
    }
    {
        SCOPED_TRACE("a long block header inside the values");
        LeafPage page;
        page.Unallocated(Hex("01F0000E") + Hex("031901") + Hex("63006400") + Hex("01F00095") + Hex("04822501") + q70Utf16
                         + Hex("07"));
        EXPECT_EQ(Shown(page), (Rows {{QString(70, 'q'), "7"}}));
    }
    {
        SCOPED_TRACE("a block header among sixteen bytes looked at together");
        LeafPage page;
        // A text of 20 bytes ("cd" and the block's first 16), then 0; the block holds (20 q's, 7).
        page.Unallocated(Hex("01F0001C") + Hex("033501") + Hex("63006400") + Hex("01F00030") + Hex("035D01")
                         + q70Utf16.left(40) + Hex("07"));
        EXPECT_EQ(Shown(page), (Rows {{QString(20, 'q'), "7"}}));
    }
}

// Neighbours freed by one statement, as real pages hold them: each record lost its first four
// bytes to a header whose size is the merged block's at the time, so no size is a record's own.
// (The headers' next offsets are moved to point behind the block inside this smaller page.)
TEST_F(Deleted, MergedBlocksOfNeighbours)
{
    struct Case {
        const char* name;
        std::initializer_list<Column> columns;
        quint32 encoding;
        QByteArray body;
        Rows rows;
    };
    const Column integer {"a", "INT", "0", "0"};
    const Column real {"f", "FLOAT", "0", "0"};
    const Case cases[] = {
        // Rowids below 128: every record lost its first serial type, and its end is where the
        // next header begins. The second record's first value holds no bytes (NULL, 0 or 1), so
        // it is not shown; read from its header's first bytes instead, with a REAL in an integer
        // column and a BLOB, it would run over the next two records, which hold.
        {"first serial types lost",
         {integer, {"b", "INT UNSIGNED", "0", "0"}, {"c", "int", "0", "0"}, {"d", "", "0", "0"}},
         TEXTENC_UTF16BE,
         Hex("0000074ada9b406ed00000000000"
             "01e0009e0802075e394048400000000000"
             "01e0008d010426ae1806dfe66f93939393939393939393939393"
             "01e0007302030200a90097009b0e2152"
             "01e0006300047100d3bb8acb76df0434043e043c0020006d0061007200730068002000730065006400"
             "670065002000760061006c00650020006e006f006f006b"
             "01e00023090402079ab7261840a85a11"
             "01e0001304020300cf1442eb058ec7e000fa80"),
         {{"4905627", "", "", "246.500"},
          {"-82", "24", "115336815", ""},
          {"169", "151", "39694", "8530"},
          {"54203", "", "-1966377249", "дом marsh sedge vale nook"},
          {"498359", "1", "639123624", "23057"},
          {"53012", "1122698638", "-14368", "64128"}}},
        // Rowids of three bytes: every record kept its whole header, which wins over a reading
        // with a lost first serial type that fits the same bytes.
        {"whole headers",
         {real, {"b", "INT UNSIGNED", "0", "0"}, real, {"d", "INT", "0", "0"}},
         TEXTENC_UTF8,
         Hex("0507000705c0ee33c200000000c0e0e8f2000000000000918eb8f3"
             "01f000960507030703c0bc0db0000000000d16e040e67d9600000000009886"
             "01f00077050708070340fd09310000000040e9390200000000d9eac8"
             "01f0005b0507090703c0e0ce0a0000000040fc504300000000138c99"
             "01f0003f0507040703c0f4f9850000000029a351cb40ed1bae0000000000eeee"
             "01f0001f050704070240de6624000000007ac3473240eb06fa00000000b4b3"),
         {{"-61854.062", "", "-34631.562", "2442049779"},
          {"-7181.688", "857824", "46060.688", "39046"},
          {"118931.062", "0", "51656.062", "-2495800"},
          {"-34416.312", "1", "115972.188", "1281177"},
          {"-85912.312", "698569163", "59613.438", "61166"},
          {"31128.562", "2059618098", "55351.812", "-19277"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Columns(c.columns);
        engine.m_nTextEncoding = c.encoding;
        EXPECT_EQ(ShownFromFreeblock(300, c.body), c.rows);
    }
}

TEST_F(Deleted, BothPlacesReachTheExportBeforeLiveRows)
{
    Columns({{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}});
    LeafPage page;
    page.Unallocated(Hex("0901") + Hex("031701") + "a,\r\nb" + Hex("05"));
    page.FirstFreeblock(300);
    page.Freeblock(300, Hex("1301") + "x\"y" + Hex("07"));
    DeletedExport target;
    engine.m_pExportTarget = &target;
    engine.m_bExporting = true;
    engine.m_bExportDeleted = true;
    for (ExportType type : {EXPORT_CSV, EXPORT_PDF}) {
        target.rows.clear();
        engine.m_nExportType = type;
        engine.GetDataForLeafNode(page.bytes.data(), 0, "t", nullptr, 2, nullptr, false, 0, nullptr);
        // The values themselves, typed; line breaks are removed for the files, all else stays.
        ASSERT_EQ(target.rows.size(), 2u);
        Rows fields;
        for (const ItemList& row : target.rows) {
            ASSERT_EQ(row.size(), 2u);
            EXPECT_EQ(row[0].eType, StoredType::Text);
            EXPECT_EQ(row[1].eType, StoredType::Integer);
            fields.push_back({ExportFieldText(row[0]), ExportFieldText(row[1])});
        }
        EXPECT_EQ(fields, (Rows {{"a,b", "5"}, {"x\"y", "7"}}));
    }
    target.rows.clear();
    engine.m_nExportType = EXPORT_SQLITE;
    engine.GetDataForLeafNode(page.bytes.data(), 0, "t", nullptr, 2, nullptr, false, 0, nullptr);
    EXPECT_TRUE(target.rows.empty());
    engine.m_nExportType = EXPORT_CSV;
    engine.m_bExportDeleted = false;
    engine.GetDataForLeafNode(page.bytes.data(), 0, "t", nullptr, 2, nullptr, false, 0, nullptr);
    EXPECT_TRUE(target.rows.empty());
}

// Real pages: rows deleted from the middle of a page become freeblocks, the row inserted last
// (at the start of the content area) goes back to the unallocated space.
class DeletedFromLibrary : public testing::Test {
protected:
    TestFolders folders;
    MessageBoxRecorder boxes;

    Rows DeletedRowsOf(const QString& db)
    {
        CorvanaSQLiteParser engine;
        EXPECT_TRUE(OpenLikeTheViewer(engine, db));
        return ShowTable(engine, db, "t")->pane.lists[2];
    }
};

// Rows the library deleted from the middle of a page (a freeblock) and from the start of the
// content area (back to the unallocated space, behind a freeblock header all the same): how many
// of the cell's first bytes the header took depends on the lengths of its varints, and each case
// is found again, value for value. The lost rowid shows "NULL"; the deleted row is the only one.
TEST_F(DeletedFromLibrary, MiddleAndEndOfRealPages)
{
    struct Case {
        const char* name;
        int firstId;    // rowids below or above 128
        int texts;      // text columns after id and n
        int textLength; // with the column count: payloads below or above 128
        int deletedId;  // a middle row, or the one inserted last (at the start of the content area)
    };
    const Case cases[] = {
        // Payload size, rowid, header size and the rowid column's type were overwritten.
        {"middle, small rowid and payload", 1, 2, 5, 3},
        // Two-byte payload size and rowid were overwritten: the header size leads the body.
        {"middle, large rowid and payload", 300, 3, 50, 302},
        {"end, large rowid and payload", 300, 6, 45, 304},
        {"end, small rowid and payload", 1, 2, 5, 5},
        // Payload size two bytes, rowid one: the body starts at the first serial type.
        {"middle, small rowid, large payload", 1, 3, 50, 3},
        // A three-byte rowid keeps its last byte in front of the header.
        {"middle, rowid of three bytes", 100000, 2, 70, 100002},
        // A text of 60 bytes or more has a two-byte serial type.
        {"end, a two-byte serial type", 1, 1, 61, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString db = folders.Path("real.db");
        auto text = [&](int row, int column) {
            return std::string(size_t(c.textLength), char('a' + (row * 7 + column) % 26));
        };
        {
            DbBuilder b(db, DbOptions {4096});
            std::string create = "CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER";
            std::string insert = "INSERT INTO t VALUES(?, ?";
            for (int k = 0; k < c.texts; ++k) {
                create += ", t" + std::to_string(k) + " TEXT";
                insert += ", ?";
            }
            b.Exec(create + ")");
            for (int i = 0; i < 5; ++i) {
                std::vector<DbValue> values {int64_t(c.firstId + i), int64_t(c.firstId + i)};
                for (int k = 0; k < c.texts; ++k)
                    values.emplace_back(text(i, k));
                b.Run(insert + ")", values);
            }
            b.Run("DELETE FROM t WHERE id = ?", {int64_t(c.deletedId)});
        }
        const int i = c.deletedId - c.firstId;
        QStringList expected {"NULL", QString::number(c.deletedId)};
        for (int k = 0; k < c.texts; ++k)
            expected.append(QString::fromStdString(text(i, k)));
        EXPECT_EQ(DeletedRowsOf(db), Rows {expected});
    }
}

TEST_F(DeletedFromLibrary, SecureDeleteLeavesNothingToShow)
{
    const QString db = folders.Path("secure.db");
    {
        DbBuilder b(db, DbOptions {4096, "UTF-8", /*secureDelete=*/true});
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, n INTEGER)");
        for (int i = 1; i <= 40; ++i)
            b.Run("INSERT INTO t VALUES(?, ?, ?)", {int64_t(i), std::string(30, 'q'), int64_t(i)});
        b.Exec("DELETE FROM t WHERE id % 3 = 0 OR id = 40");
    }
    EXPECT_EQ(DeletedRowsOf(db), Rows {});
}

} // namespace
