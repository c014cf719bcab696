// Schema entries filed by what they are, and every table entry with its own rows: odd and
// hand-edited schemas, each shown and exported (SQLite and CSV) value for value against the rows
// the library wrote.
#include "ExportTestSupport.h"

#include "fixtures/DbBuilder.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QDirIterator>

#include <sqlite3.h>

#include <functional>
#include <map>

namespace {

using Rows = std::vector<QStringList>;

// Every row of a table on a connection, in rowid order, each value as the viewer shows it.
Rows RowsOn(sqlite3* db, const std::string& table)
{
    std::string quoted = "\"";
    for (char c : table)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    Rows rows;
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "SELECT * FROM " + quoted + " ORDER BY rowid";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_INTEGER)
                row.append(ViewerText(DbValue {int64_t(sqlite3_column_int64(stmt, c))}));
            else if (sqlite3_column_type(stmt, c) == SQLITE_NULL)
                row.append(ViewerText(DbValue {}));
            else
                row.append(ViewerText(DbValue {std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)))}));
        }
        rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    return rows;
}

Rows RowsOf(const QString& path, const QString& table)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    Rows rows = RowsOn(db, table.toStdString());
    sqlite3_close(db);
    return rows;
}

void EditSchema(DbBuilder& b, const std::string& update, const std::vector<DbValue>& values)
{
    b.Exec("PRAGMA writable_schema = ON");
    b.Run(update, values);
}

// The rows each table of the tree must show, by the name the tree gives it.
using Expected = std::map<QString, Rows>;

struct FilingCase {
    const char* what;
    DbOptions options;
    // Builds the file; records the rows of each table as the library wrote them.
    std::function<void(DbBuilder&, Expected&)> build;
    QStringList indexes;
    QStringList views;
    QStringList triggers;
    // Patches the closed file (may be empty).
    std::function<void(const QString&)> patch;
    const char* logged = nullptr; // a text the deep log must hold
};

// Each of the names fills a table of two columns with rows of its own.
void TablesNamed(DbBuilder& b, Expected& expected, const std::vector<std::string>& names)
{
    int k = 0;
    for (const std::string& name : names) {
        std::string quoted = "\"" + name + "\"";
        b.Exec("CREATE TABLE " + quoted + "(a INTEGER, b TEXT)");
        for (int r = 1; r <= 2; ++r)
            b.Run("INSERT INTO " + quoted + " VALUES(?, ?)", {int64_t(++k), "row " + std::to_string(k)});
        expected[QString::fromStdString(name)] = RowsOn(b.Db(), name);
    }
}

const FilingCase kCases[] = {
    {"a trigger whose body holds a table's CREATE words", {},
     [](DbBuilder& b, Expected& e) {
         TablesNamed(b, e, {"note", "log"});
         b.Exec("CREATE TRIGGER tr AFTER INSERT ON log BEGIN INSERT INTO note VALUES(1, 'CREATE TABLE note'); END");
     },
     {}, {}, {"tr"}, {}},
    {"an index named like a table's CREATE", {},
     [](DbBuilder& b, Expected& e) {
         TablesNamed(b, e, {"x"});
         b.Exec("CREATE INDEX \"CREATE TABLE x\" ON x(a)");
     },
     {"CREATE TABLE x"}, {}, {}, {}},
    {"a table whose name and columns hold the other kinds' words", {},
     [](DbBuilder& b, Expected& e) {
         b.Exec("CREATE TABLE VIEW_LOG(a, \"INDEX\" INT, TRIGGER_AT TEXT)");
         b.Run("INSERT INTO VIEW_LOG VALUES(?, ?, ?)", {int64_t(1), int64_t(2), std::string("at")});
         e["VIEW_LOG"] = RowsOn(b.Db(), "VIEW_LOG");
     },
     {}, {}, {}, {}},
    {"a statement stored in lower case", {},
     [](DbBuilder& b, Expected& e) {
         TablesNamed(b, e, {"low"});
         b.Exec("CREATE INDEX low_a ON low(a)");
         b.Exec("CREATE VIEW low_v AS SELECT a FROM low");
         EditSchema(b, "UPDATE sqlite_master SET sql = lower(sql)", {});
     },
     {"low_a"}, {"low_v"}, {}, {}},
    {"names that differ only by blanks and dots at their ends", {},
     [](DbBuilder& b, Expected& e) {
         TablesNamed(b, e, {"   ", ".", ".. ", " . ", "\t\n", "..", "plain"});
         b.Exec("CREATE VIEW \" v \" AS SELECT 1 AS one");
         b.Exec("CREATE VIEW \"v\" AS SELECT 2 AS two");
     },
     {}, {" v ", "v"}, {}, {}},
    {"a second and a third table of the same name", {},
     [](DbBuilder& b, Expected& e) {
         TablesNamed(b, e, {"d", "other", "third"});
         e["d_2"] = e["other"];
         e["d_3"] = e["third"];
         e.erase("other");
         e.erase("third");
         EditSchema(b, "UPDATE sqlite_master SET name = 'd', tbl_name = 'd', sql = 'CREATE TABLE d(a INTEGER, b TEXT)' "
                       "WHERE name IN ('other', 'third')",
                    {});
     },
     {}, {}, {}, {}, "a table of the same name is listed before it; it is shown and exported as \"d_2\""},
    {"a zero character inside a stored CREATE", {},
     [](DbBuilder& b, Expected& e) {
         b.Exec("CREATE TABLE z(a, b, c)");
         b.Run("INSERT INTO z VALUES(?, ?, ?)", {int64_t(1), std::string("two"), int64_t(3)});
         b.Run("INSERT INTO z VALUES(?, ?, ?)", {int64_t(4), std::string("five"), int64_t(6)});
         e["z"] = RowsOn(b.Db(), "z");
         EditSchema(b, "UPDATE sqlite_master SET sql = ? WHERE name = 'z'", {std::string("CREATE TABLE z(a)") + '\0' + ", b, c)"});
     },
     {}, {}, {}, {}, "its stored text is cut short by a zero character"},
    {"a UTF-16 name holding a lone surrogate", {4096, "UTF-16le"},
     [](DbBuilder& b, Expected& e) {
         TablesNamed(b, e, {"Q\xC2\xA7Q"});
         // The library reads the lone D800 and the "Q" after it as one code point: U+10000 +
         // (0x000 << 10) + 0x051.
         e[QStringLiteral(u"Q\U00010051")] = e[QStringLiteral(u"Q\u00A7Q")];
         e.erase(QStringLiteral(u"Q\u00A7Q"));
     },
     {}, {}, {},
     [](const QString& path) {
         // Every "§" of the schema (name, table name, text) becomes a lone high surrogate.
         QByteArray bytes = ReadFileBytes(path);
         bytes.replace(QByteArray("Q\0\xA7\0Q\0", 6), QByteArray("Q\0\x00\xD8Q\0", 6));
         WriteFileBytes(path, bytes);
     },
     "its name holds a lone UTF-16 surrogate"},
};

void PrintTo(const FilingCase& c, std::ostream* out)
{
    *out << c.what;
}

class SchemaFiling : public testing::TestWithParam<FilingCase> {
protected:
    TestFolders folders;
    MessageBoxRecorder boxes;
    CorvanaSQLiteParser engine;
};

TEST_P(SchemaFiling, EveryTableIsListedShownAndExportedWithItsOwnRows)
{
    const FilingCase& c = GetParam();
    const QString db = folders.Path("source.db");
    const QString target = folders.Path("out");
    QDir().mkpath(target);
    Expected expected;
    {
        DbBuilder b(db, c.options);
        c.build(b, expected);
    }
    if (c.patch)
        c.patch(db);
    ASSERT_TRUE(OpenLikeTheViewer(engine, db));

    // Listed: exactly the tables, each once.
    QStringList names = engine.m_arrTableNames;
    names.sort();
    QStringList wanted;
    for (const auto& [name, rows] : expected)
        wanted.append(name);
    wanted.sort();
    EXPECT_EQ(names, wanted);
    // Each entry in the list of its own kind alone.
    const std::pair<SchemaList, const char*> kinds[] = {{engine.m_pTableSqlList, "table,"},
                                                        {engine.m_pIndexList, "index,"},
                                                        {engine.m_pViewList, "view,"},
                                                        {engine.m_pTriggerList, "trigger,"}};
    for (const auto& [list, kind] : kinds)
        for (const QString& entry : *list)
            EXPECT_TRUE(entry.startsWith(QLatin1String(kind))) << entry.toStdString();
    const auto listed = [&](const SchemaList& list) {
        QStringList out;
        for (const QString& entry : *list)
            out.append(engine.GetTableNameIndex(entry, 2));
        out.sort();
        return out;
    };
    EXPECT_EQ(listed(engine.m_pIndexList), c.indexes);
    EXPECT_EQ(listed(engine.m_pViewList), c.views);
    EXPECT_EQ(listed(engine.m_pTriggerList), c.triggers);

    // Shown.
    for (const auto& [name, rows] : expected) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(ShowTable(engine, db, name)->pane.lists[0], rows);
    }

    // Exported to SQLite.
    const QByteArray before = Sha256Of(db);
    const QString sqliteOut = platform::JoinPath(SaveDatabase(engine, db, target, {EXPORT_SQLITE}), "source.db");
    for (const auto& [name, rows] : expected) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(RowsOf(sqliteOut, name), rows);
    }

    // Exported to CSV: one file per object, each table's rows in exactly one of them.
    const QString csvOut = SaveDatabase(engine, db, target, {EXPORT_CSV});
    const QStringList files = QDir(csvOut).entryList({"*.csv"}, QDir::Files);
    EXPECT_EQ(files.size(), qsizetype(expected.size()) + c.indexes.size() + c.views.size() + c.triggers.size())
        << files.join('|').toStdString();
    std::vector<Rows> contents;
    for (const QString& file : files) {
        Rows records = ParseCsv(ReadFileBytes(platform::JoinPath(csvOut, file)).mid(3));
        if (!records.empty())
            records.erase(records.begin()); // the title line
        contents.push_back(records);
    }
    for (const auto& [name, rows] : expected) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(std::count(contents.begin(), contents.end(), rows), 1);
    }
    EXPECT_EQ(Sha256Of(db), before);
    if (c.logged) {
        EXPECT_TRUE(DeepLogText(folders.ProgramFolder()).contains(QString::fromUtf8(c.logged)));
    }
    EXPECT_TRUE(boxes.requests.empty()) << boxes.Texts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, SchemaFiling, testing::ValuesIn(kCases), [](const auto& param) {
    return "case" + std::to_string(param.index);
});

// A short record takes a DEFAULT hex literal past 64 bits as the library reads it: the text
// it is written as, not an empty value.
TEST(ShortRecordDefault, AHexLiteralPast64BitsIsItsText)
{
    TestFolders folders;
    MessageBoxRecorder boxes;
    const QString db = folders.Path("hex.db");
    {
        DbBuilder b(db);
        b.Exec("CREATE TABLE h(a)");
        b.Run("INSERT INTO h VALUES(?)", {int64_t(1)});
        b.Exec("ALTER TABLE h ADD COLUMN b DEFAULT 0x1FFFFFFFFFFFFFFFF");
        b.Exec("ALTER TABLE h ADD COLUMN c INTEGER DEFAULT -0x10000000000000000");
    }
    const Rows library = LibraryRows(db, "SELECT * FROM h");
    ASSERT_EQ(library, (Rows {{"1", "0x1FFFFFFFFFFFFFFFF", "-0x10000000000000000"}}));
    CorvanaSQLiteParser engine;
    ASSERT_TRUE(OpenLikeTheViewer(engine, db));
    EXPECT_EQ(ShowTable(engine, db, "h")->pane.lists[0], library);
    const QString target = folders.Path("out");
    QDir().mkpath(target);
    const QString csv = SaveDatabase(engine, db, target, {EXPORT_CSV});
    const Rows records = ParseCsv(ReadFileBytes(platform::JoinPath(csv, "h.csv")).mid(3));
    EXPECT_EQ(records, (Rows {{"a", "b", "c"}, library[0]}));
}

} // namespace
