// Schema recovery into the four lists, and the field look-ups of a schema entry.
#include "fixtures/DbBuilder.h"
#include "fixtures/TestEnvironment.h"
#include "reader/RecordDecoder.h"

namespace {

class Schema : public testing::Test {
protected:
    TestFolders folders;
    MessageBoxRecorder boxes;
    CorvanaSQLiteParser engine;

    // The fatal assertion returns only from this helper, not from the calling test, so a failed
    // open lets the test run on and fail later at its own checks.
    void Open(const QString& db) { ASSERT_TRUE(OpenLikeTheViewer(engine, db)); }

    // Rewrites the stored CREATE text of an object, as a damaged or crafted file may hold it.
    static void SetStoredSql(DbBuilder& b, const std::string& name, const std::string& sql)
    {
        // SQLite refuses to write sqlite_master unless writable_schema is on; it is switched off
        // again so later statements in the builder no longer write the schema table.
        b.Exec("PRAGMA writable_schema = ON");
        b.Run("UPDATE sqlite_master SET sql = ? WHERE name = ?", {sql, name});
        b.Exec("PRAGMA writable_schema = OFF");
    }
};

TEST_F(Schema, EntriesAreTheRowsJoinedByCommasAndFiledByKind)
{
    const QString db = folders.Path("s.db");
    {
        DbBuilder b(db);
        b.Exec("CREATE TABLE Person(id INTEGER PRIMARY KEY, name TEXT)");
        b.Exec("CREATE INDEX PersonName ON Person(name)");
        // The word INDEX inside the view's body must not file the view as an index.
        b.Exec("CREATE VIEW v AS SELECT * FROM Person WHERE name = 'INDEX'");
        b.Exec("CREATE TRIGGER tr AFTER INSERT ON Person BEGIN SELECT 1; END");
        // AUTOINCREMENT makes SQLite create the sqlite_sequence table, which the expected table
        // list includes.
        b.Exec("CREATE TABLE seq(id INTEGER PRIMARY KEY AUTOINCREMENT, x)");
        // The UNIQUE constraint makes SQLite add an automatic index whose sql is NULL; the index
        // list must not contain it.
        b.Exec("CREATE TABLE INDEX_DATA(k TEXT UNIQUE)");
        b.Exec("CREATE TABLE plain(k TEXT UNIQUE)");
        b.Exec("CREATE TABLE PREVIEW(a)");
        b.Exec("CREATE TABLE TRIGGERS_LOG(a)");
        b.Exec("CREATE TABLE lower(a)");
        // The rtree module adds the shadow tables vt_node, vt_parent and vt_rowid, which are
        // listed as tables, while vt itself is filed in no list.
        b.Exec("CREATE VIRTUAL TABLE vt USING rtree(id, x0, x1)");
        // The stored text becomes all lower-case, yet the entry must still be filed as a table.
        SetStoredSql(b, "lower", "create table lower(a)");
    }
    Open(db);
    // Every row of the schema table, as the library holds it.
    std::map<QString, QString> entries;
    // Each row is rebuilt as the reader's entry format: texts as they are, integers in decimal,
    // NULL as the word NULL, joined by commas, and keyed by name. For example, Person gives
    // "table,Person,Person,2,CREATE TABLE ...".
    for (const DbRow& row : QueryRows(db, "SELECT type, name, tbl_name, rootpage, sql FROM sqlite_master")) {
        QStringList fields;
        for (const DbValue& v : row) {
            if (auto s = std::get_if<std::string>(&v))
                fields.append(QString::fromStdString(*s));
            else if (auto n = std::get_if<int64_t>(&v))
                fields.append(QString::number(*n));
            else
                fields.append("NULL");
        }
        // Names are unique in sqlite_master, so no key is overwritten.
        entries[fields[1]] = fields.join(',');
    }
    // Our reader's entry of a table, as the library holds the row, fields joined by commas.
    auto ours = [&](const SchemaList& list, const QString& name) {
        // Returns the first entry whose name field matches, or an empty string if none does.
        for (const QString& e : *list)
            if (engine.GetTableInf(e, 1) == name)
                return e;
        return QString();
    };
    // Person is the first object created in a fresh file and page 1 holds the schema, so its root
    // page is 2.
    EXPECT_EQ(ours(engine.m_pTableSqlList, "Person"),
              "table,Person,Person,2,CREATE TABLE Person(id INTEGER PRIMARY KEY, name TEXT)");
    auto listed = [&](const SchemaList& list) {
        QStringList names;
        for (const QString& e : *list)
            names.append(engine.GetTableInf(e, 1));
        names.sort();
        return names;
    };
    // An entry whose name the library lacks would compare against the empty string that
    // map::operator[] inserts, and so fail.
    for (const auto& list : {engine.m_pTableSqlList, engine.m_pIndexList, engine.m_pViewList, engine.m_pTriggerList})
        for (const QString& e : *list)
            EXPECT_EQ(e, entries[engine.GetTableInf(e, 1)]);

    // Each entry is filed by its own kind, once: internal tables are tables like any other, a
    // lower-case statement is filed by its words all the same, words in names or bodies file
    // nothing, and virtual tables and automatic indexes are filed nowhere.
    EXPECT_EQ(listed(engine.m_pTableSqlList),
              (QStringList {"INDEX_DATA", "PREVIEW", "Person", "TRIGGERS_LOG", "lower", "plain", "seq",
                            "sqlite_sequence", "vt_node", "vt_parent", "vt_rowid"}));
    EXPECT_EQ(listed(engine.m_pIndexList), (QStringList {"PersonName"}));
    EXPECT_EQ(listed(engine.m_pViewList), (QStringList {"v"}));
    EXPECT_EQ(listed(engine.m_pTriggerList), (QStringList {"tr"}));
}

TEST_F(Schema, ALongDefinitionOnOverflowPagesIsFiledWhole)
{
    const QString db = folders.Path("long.db");
    std::string columns;
    // The text grows to "column_number_0 TEXT, column_number_1 TEXT, ...", several thousand bytes,
    // far more than one 512-byte page can hold.
    for (int i = 0; i < 300; ++i)
        columns += (i ? ", column_number_" : "column_number_") + std::to_string(i) + " TEXT";
    const std::string sql = "CREATE TABLE wide(" + columns + ")";
    {
        DbBuilder b(db, DbOptions {512});
        b.Exec(sql);
    }
    Open(db);
    ASSERT_EQ(engine.m_pTableSqlList->size(), 1);
    // Only CreateTable returns the whole statement. GetTableInf stops at the next comma and would
    // cut it after the first column.
    EXPECT_EQ(engine.CreateTable(engine.m_pTableSqlList->at(0), 4), QString::fromStdString(sql));
    EXPECT_EQ(engine.m_arrTableNames, QStringList {"wide"});
}

// The kind of a schema row: its type column must be one of the four, its statement's leading
// words decide; nothing later in the text counts.
TEST(SchemaEntry, KindByTheLeadingWords)
{
    using K = SchemaKind;
    const struct {
        const char* type;
        const char* sql;
        SchemaKind kind;
    } cases[] = {
        {"table", "CREATE TABLE t(a)", K::Table},
        {"table", "  /* note */ -- line\n create   temp TABLE t(a)", K::Table},
        {"table", "Create Temporary Table t(a)", K::Table},
        {"table", "CREATE VIRTUAL TABLE v USING rtree(id, a, b)", K::None},
        {"table", "CREATE TABLE VIEW_LOG(a, \"INDEX\" INT, TRIGGER_AT TEXT)", K::Table},
        {"index", "CREATE UNIQUE INDEX i ON t(a)", K::Index},
        {"index", "create index \"CREATE TABLE x\" on x(a)", K::Index},
        {"index", "CREATE TEMP INDEX i ON t(a)", K::None},
        {"index", "NULL", K::None},
        {"index", "", K::None},
        {"view", "CREATE TEMP VIEW v AS SELECT 'CREATE TABLE' AS t", K::View},
        {"trigger", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO n VALUES('CREATE TABLE n'); END",
         K::Trigger},
        {"trigger", "DROP TABLE t; CREATE TABLE u(a)", K::None},
        {"TABLE", "CREATE TABLE t(a)", K::None},
        {"sqlite_sequence", "CREATE TABLE t(a)", K::None},
    };
    // Each failure message names the type and the statement of the case that failed.
    for (const auto& c : cases)
        EXPECT_EQ(SchemaKindOf(QString::fromUtf8(c.type), QString::fromUtf8(c.sql)), c.kind) << c.type << ": " << c.sql;
}

TEST(SchemaEntry, FieldLookUps)
{
    CorvanaSQLiteParser engine;
    const QString index = "index,PersonName,Person,4,CREATE INDEX PersonName ON Person(name, age)";
    EXPECT_EQ(engine.GetTableInf(index, 1), "PersonName");
    EXPECT_EQ(engine.GetTableInf(index, 2), "Person");
    EXPECT_EQ(engine.GetTableInf(index, 3), "4");
    // GetTableInf ends a field at the next comma, so the statement is cut inside the column list.
    EXPECT_EQ(engine.GetTableInf(index, 4), "CREATE INDEX PersonName ON Person(name");
    EXPECT_EQ(engine.CreateTable(index, 4), "CREATE INDEX PersonName ON Person(name, age)");
    // GetTableNameIndex counts fields from 1: 2 gives the name, 5 gives the rest of the entry, and
    // 0 gives an empty string.
    EXPECT_EQ(engine.GetTableNameIndex(index, 5), "CREATE INDEX PersonName ON Person(name, age)");
    EXPECT_EQ(engine.GetTableNameIndex(index, 2), "PersonName");
    EXPECT_EQ(engine.GetTableNameIndex(index, 0), "");

    const QString four = "table,T,T,7";
    // The last field has no comma after it, so GetTableInf returns an empty string for it, while
    // GetTableNameIndex and CreateTable both return "7".
    EXPECT_EQ(engine.GetTableInf(four, 3), "");
    EXPECT_EQ(engine.GetTableNameIndex(four, 4), "7");
    EXPECT_EQ(engine.GetTableNameIndex(four, 5), "");
    EXPECT_EQ(engine.CreateTable(four, 4), "7");

    struct Case {
        QString name;
        QString stripped;
    };
    // At most one leading '[' and one trailing ']' are removed, so "[[x]]" becomes "[x]". A
    // leading or trailing blank blocks the stripping.
    for (const Case& c : {Case {"[order items]", "order items"}, Case {"[a", "a"}, Case {"a]", "a"},
                          Case {"[[x]]", "[x]"}, Case {"a[1]", "a[1"}, Case {"[", ""}, Case {"]", ""},
                          Case {"[]", ""}, Case {" [x] ", " [x] "}})
        EXPECT_EQ(engine.ColumnBracket(c.name), c.stripped) << c.name.toStdString();
}

TEST(SchemaEntry, DefinitionLookUps)
{
    CorvanaSQLiteParser engine;
    // The comma inside the quoted name makes "a" the second field, so a look-up of "a" returns
    // everything from the next field onward.
    engine.m_pIndexList->append("index,a,b,Person,9,CREATE INDEX \"a,b\" ON Person(x)");
    engine.m_pIndexList->append("index,PersonName,Person,4,CREATE INDEX PersonName\nON Person(name)");
    // This entry repeats the name PersonName; the look-up returns the earlier entry.
    engine.m_pIndexList->append("index,PersonName,Person,5,CREATE INDEX second");
    // A "\r\n" gets a further "\r", giving "\r\r\n", so every "\n" is prefixed with "\r" whether
    // or not one is already there.
    engine.m_pViewList->append("view,v,v,0,CREATE VIEW v AS\r\nSELECT 1");
    // A table entry placed in the trigger list is still returned by GetTriggerInfo, so the look-up
    // does not check the kind field.
    engine.m_pTriggerList->append("table,INDEXED,INDEXED,3,CREATE TABLE INDEXED(a)");

    EXPECT_EQ(engine.GetSQLiteIndex("PersonName"), "CREATE INDEX PersonName\r\nON Person(name)");
    // The name match is case-sensitive.
    EXPECT_EQ(engine.GetSQLiteIndex("personname"), "");
    EXPECT_EQ(engine.GetSQLiteIndex("a"), "9,CREATE INDEX \"a,b\" ON Person(x)"); // a comma shifts the fields
    EXPECT_EQ(engine.GetSQLiteView("v"), "CREATE VIEW v AS\r\r\nSELECT 1");
    EXPECT_EQ(engine.GetTriggerInfo("INDEXED"), "CREATE TABLE INDEXED(a)");
    EXPECT_EQ(engine.GetSQLiteView("none"), "");
}

} // namespace
