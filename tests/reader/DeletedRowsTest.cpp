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
    QStringList texts;
    bool CreateTableInFile(const QString&) override { return true; }
    bool InsertRowInTable(const ItemList* values, IStatusText*, const QString&, const QString& text, const QString&,
                          bool deleted) override
    {
        EXPECT_EQ(values, nullptr);
        EXPECT_TRUE(deleted);
        texts.append(text);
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

    std::vector<QStringList> Shown(const LeafPage& page)
    {
        RecordingPane pane;
        EXPECT_TRUE(engine.GetDataForLeafNode(page.bytes.data(), 0, "t", &pane, 2, nullptr, false, 0, nullptr));
        EXPECT_TRUE(pane.lists[0].empty());
        return pane.lists[2];
    }
};

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

using Rows = std::vector<QStringList>;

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
        // The four overwritten bytes held the two cell varints, the header size and the rowid's type.
        {"rowid column", {idKey, text}, Hex("117879"), {{"NULL", "xy"}}},
        // No rowid column: the body starts with the first column's serial type.
        {"no key", {{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}}, Hex("170168656C6C6F03"), {{"hello", "3"}}},
        // The header size itself (C + 1) leads the body.
        {"header first", {{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}}, Hex("03170168656C6C6F03"),
         {{"hello", "3"}}},
        {"declared INTEGER, no key", {{"a", "INTEGER", "0", "0"}, text}, Hex("117879"), {{"NULL", "xy"}}},
        // A lower-case text column and a CLOB are passed over with their bytes; the rest stays aligned.
        {"passed over", {{"a", "text", "0", "0"}, {"b", "CLOB", "0", "0"}, {"c", "INTEGER", "0", "0"}},
         Hex("04151101") + "abcdxy" + Hex("2A"), {{"42"}}},
        {"blob column", {{"a", "BLOB", "0", "0"}, {"b", "TEXT", "0", "0"}}, Hex("0312110102036B6B"),
         {{"", "kk"}}},
        {"real", {{"a", "REAL", "0", "0"}, {"b", "TEXT", "0", "0"}}, Hex("070F") + Hex("4004000000000000") + "z",
         {{"2.500", "z"}}},
        {"zero and one", {{"a", "REAL", "0", "0"}, {"b", "INTEGER", "0", "0"}}, Hex("0809"), {{"0", "1"}}},
        {"varchar and datetime", {{"a", "VARCHAR(20)", "0", "0"}, {"b", "DATETIME", "0", "0"}},
         Hex("1111") + "abxy", {{"ab", "xy"}}},
        // A value longer than the block ends the record: the values before it stay.
        {"runs past the block", {{"a", "REAL", "0", "0"}, {"b", "TEXT", "0", "0"}}, Hex("017F056162"),
         {{"5"}}},
        // Texts are not trimmed; a line break stays inside its one value.
        {"line break", {idKey, text}, Hex("19") + " a\r\nb ", {{"NULL", " a\r\nb "}}},
        // Nothing but empties is no row at all.
        {"empty", {idKey, text}, Hex("0000"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Columns(c.columns);
        LeafPage page;
        page.FirstFreeblock(100);
        page.Freeblock(100, c.body);
        EXPECT_EQ(Shown(page), c.rows);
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
        SCOPED_TRACE("a block smaller than the column count ends the chain");
        LeafPage page;
        page.FirstFreeblock(100);
        page.Freeblock(100, Hex("0101"), 300);
        page.Freeblock(300, row2);
        EXPECT_EQ(Shown(page), Rows {});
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

TEST_F(Deleted, UnallocatedSpace)
{
    struct Case {
        const char* name;
        std::initializer_list<Column> columns;
        QByteArray area;
        Rows rows;
    };
    const Case cases[] = {
        {"text and integer", {{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}}, Hex("000003170168656C6C6F0300"),
         {{"hello", "3"}}},
        {"rejected at the first column", {{"a", "INTEGER", "0", "0"}, {"b", "INTEGER", "0", "0"}},
         Hex("03170168656C6C6F03"), {}},
        {"a lower-case text type fails", {{"a", "text", "0", "0"}, {"b", "INTEGER", "0", "0"}},
         Hex("03170168656C6C6F03"), {}},
        {"NULL needs a column that may be NULL", {{"a", "TEXT", "1", "0"}, {"b", "INTEGER", "0", "0"}},
         Hex("03000103"), {}},
        {"a NUMERIC last column only as NULL", {{"a", "TEXT", "0", "0"}, {"n", "NUMERIC", "0", "0"}},
         Hex("030F007A") + Hex("030F017A05"), {{"z", ""}}},
        // The candidate check needs at least one column that passes.
        {"no verdict", {{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}}, Hex("030A0B"), {}},
        // The space ends before the last column is read (even one of no bytes): not delivered.
        {"ends with the space", {{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}}, Hex("0311006162"), {}},
        {"cut short", {{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}}, Hex("03150461"), {}},
        {"two records", {{"a", "TEXT", "0", "0"}, {"b", "REAL", "0", "0"}},
         Hex("0311076162") + Hex("400C000000000000") + Hex("0311016364FF"), {{"ab", "3.500"}, {"cd", "-1"}}},
        {"line break kept in one value", {{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}},
         Hex("031701") + "a\r\nb\n" + Hex("02"), {{"a\r\nb\n", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Columns(c.columns);
        LeafPage page;
        page.Unallocated(c.area);
        EXPECT_EQ(Shown(page), c.rows);
    }
}

TEST_F(Deleted, BothPlacesReachTheExportBeforeLiveRows)
{
    Columns({{"a", "TEXT", "0", "0"}, {"b", "INTEGER", "0", "0"}});
    LeafPage page;
    page.Unallocated(Hex("031701") + "a,\r\nb" + Hex("05"));
    page.FirstFreeblock(300);
    page.Freeblock(300, Hex("1301") + "x\"y" + Hex("07"));
    DeletedExport target;
    engine.m_pExportTarget = &target;
    engine.m_bExporting = true;
    engine.m_bExportDeleted = true;
    const QString token = RowValueToken();
    for (ExportType type : {EXPORT_CSV, EXPORT_PDF}) {
        target.texts.clear();
        engine.m_nExportType = type;
        engine.GetDataForLeafNode(page.bytes.data(), 0, "t", nullptr, 2, nullptr, false, 0, nullptr);
        // Line breaks are removed for the files; everything else stays as it was.
        EXPECT_EQ(target.texts, (QStringList {"a,b" + token + "5" + token + "\n", "x\"y" + token + "7" + token + "\n"}));
    }
    target.texts.clear();
    engine.m_nExportType = EXPORT_SQLITE;
    engine.GetDataForLeafNode(page.bytes.data(), 0, "t", nullptr, 2, nullptr, false, 0, nullptr);
    EXPECT_TRUE(target.texts.isEmpty());
    engine.m_nExportType = EXPORT_CSV;
    engine.m_bExportDeleted = false;
    engine.GetDataForLeafNode(page.bytes.data(), 0, "t", nullptr, 2, nullptr, false, 0, nullptr);
    EXPECT_TRUE(target.texts.isEmpty());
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

// What the searches make of rows the library deleted. The library overwrites the first four
// bytes of a deleted cell with a freeblock header, also when the cell lay at the start of the
// content area and the space goes back to the unallocated area; which of the cell's varints
// survive decides whether the row is found again.
TEST_F(DeletedFromLibrary, MiddleAndEndOfRealPages)
{
    struct Case {
        const char* name;
        int firstId;    // rowids below or above 128
        int texts;      // text columns after id and n; all serial types fit one byte
        int textLength; // with the column count: payloads below or above 128
        int deletedId;  // a middle row, or the one inserted last (at the start of the content area)
        bool found;
        const char* rowid; // what the lost rowid column shows
    };
    const Case cases[] = {
        // Payload, rowid, header size and the rowid column's type were overwritten: the rowid rule.
        {"middle, small rowid and payload", 1, 2, 5, 3, true, "NULL"},
        // Two-byte payload and rowid were overwritten: the header size leads the freeblock.
        {"middle, large rowid and payload", 300, 3, 50, 302, true, ""},
        // The header size survives in the unallocated space, behind a freeblock size of 285.
        {"end, large rowid and payload", 300, 6, 45, 304, true, ""},
        // The header size itself was overwritten: nothing marks the record any more.
        {"end, small rowid and payload", 1, 2, 5, 5, false, ""},
        // Three overwritten bytes and the header size: the rowid rule reads one byte too far.
        {"middle, small rowid, large payload", 1, 3, 50, 3, false, ""},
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
        QStringList expected {c.rowid, QString::number(c.deletedId)};
        for (int k = 0; k < c.texts; ++k)
            expected.append(QString::fromStdString(text(i, k)));
        const Rows rows = DeletedRowsOf(db);
        const bool found = std::find(rows.begin(), rows.end(), expected) != rows.end();
        EXPECT_EQ(found, c.found) << rows.size() << " rows";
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
