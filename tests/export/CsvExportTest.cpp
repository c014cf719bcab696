// The CSV export target, read back with an RFC 4180 reader.
#include "ExportTestSupport.h"

#include "fixtures/DbBuilder.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>

namespace {

class CsvExport : public ExportTest {};

const QByteArray kBom("\xEF\xBB\xBF");

TEST_F(CsvExport, FieldsEqualTheValues)
{
    const std::vector<std::string> awkward = {"a,b", "say \"hi\"", "two\r\nlines", "", "NULL", "lf\nonly", "cr\ronly",
                                              "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "O'Brien",
                                              "  blanks  ", "SpecialSepRatrer\"Comma\""};
    Build([&](DbBuilder& b) {
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, \"price,net\" REAL, s TEXT, n)");
        for (size_t i = 0; i < awkward.size(); ++i)
            b.Run("INSERT INTO t(\"price,net\", s, n) VALUES(?, ?, ?)",
                  {double(i) + 0.5, awkward[i], i % 2 ? DbValue {} : DbValue {int64_t(i)}});
        b.Exec("CREATE TABLE gone(id INTEGER PRIMARY KEY, s TEXT, r REAL)");
        for (int i = 0; i < 20; ++i)
            b.Run("INSERT INTO gone(s, r) VALUES(?, ?)", {i == 5 ? std::string("deleted, with a comma and \"quotes\"")
                                                                 : "kept row number " + std::to_string(i),
                                                          i + 0.1});
        b.Exec("DELETE FROM gone WHERE s LIKE 'deleted%'");
        b.Exec("CREATE VIEW v_sales AS\nSELECT 1");
    });
    const QString folder = Save({EXPORT_CSV, true, true, false});

    const QByteArray bytes = ReadFileBytes(platform::JoinPath(folder, "t.csv"));
    ASSERT_TRUE(bytes.startsWith(kBom));
    EXPECT_EQ(bytes.count(kBom), 1);
    EXPECT_TRUE(bytes.mid(3).startsWith("id,price net,s,n\r\n"));
    const auto records = ParseCsv(bytes.mid(3));
    ASSERT_EQ(records.size(), awkward.size() + 1);
    const auto library = QueryRows(db, "SELECT * FROM t ORDER BY id");
    for (size_t r = 0; r < library.size(); ++r) {
        ASSERT_EQ(records[r + 1].size(), 4) << "row " << r;
        for (size_t c = 0; c < library[r].size(); ++c)
            EXPECT_TRUE(FieldMatches(records[r + 1][qsizetype(c)], library[r][c])) << "row " << r << " column " << c;
    }

    // The deleted rows' file: same header and mark, every line as many fields as the header.
    const QByteArray deleted = ReadFileBytes(platform::JoinPath(folder, "Deleted/gone.csv"));
    ASSERT_TRUE(deleted.startsWith(kBom));
    const auto deletedRecords = ParseCsv(deleted.mid(3));
    ASSERT_FALSE(deletedRecords.empty());
    EXPECT_EQ(deletedRecords[0], (QStringList {"id", "s", "r"}));
    bool found = false;
    for (const QStringList& record : deletedRecords) {
        EXPECT_EQ(record.size(), 3);
        // Deleted values are written like live ones: the real in its shortest form.
        found = found || record.mid(1) == QStringList {"deleted, with a comma and \"quotes\"", "5.1"};
    }
    EXPECT_TRUE(found) << deleted.toStdString();
    // A table without deleted rows still gets its deleted-rows file with the header alone.
    EXPECT_EQ(ReadFileBytes(platform::JoinPath(folder, "Deleted/t.csv")), kBom + "id,price net,s,n\r\n");

    // A view: its title and the definition as the file holds it, each a field, with no line end after it.
    EXPECT_EQ(ReadFileBytes(platform::JoinPath(folder, "v_sales.csv")),
              kBom + "View Detail\r\n\"CREATE VIEW v_sales AS\nSELECT 1\"");
    EXPECT_TRUE(boxes.requests.empty());

    // Deleted records not chosen: no file for them.
    const QString activeOnly = Save({EXPORT_CSV, true, false, false});
    EXPECT_FALSE(QFile::exists(platform::JoinPath(activeOnly, "Deleted/t.csv")));
    EXPECT_FALSE(QFile::exists(platform::JoinPath(activeOnly, "Deleted/gone.csv")));
}

// A row written before ALTER TABLE ... ADD COLUMN holds what the library returns for the columns
// it lacks: each literal DEFAULT with its column's affinity applied, in the window and the file.
TEST_F(CsvExport, ShortRowsTakeTheDefaultTheLibraryReturns)
{
    const char* const types[] = {"TEXT", "INTEGER", "REAL", "NUMERIC", "", "VARCHAR(9)", "FLOATING POINT"};
    const char* const defaults[] = {"'dflt'",  "' 12 '", "'3.0'", "'1e3'", "-5",    "+7",      "- 5",
                                    "2.5",     "3.0",    "1e20",  "0x10",  "TRUE",  "FALSE",   "NULL",
                                    "X'0102'", "'it''s'", "'0x10'", "9223372036854775808", "-9223372036854775808",
                                    "1.5e-3",  "'  padded  '", "''", "2147483647", "-2147483648", "0x80000000",
                                    "-0x10",   ".5"};
    Build([&](DbBuilder& b) {
        b.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY)");
        b.Exec("INSERT INTO t VALUES(1)");
        int n = 0;
        for (const char* type : types)
            for (const char* dflt : defaults)
                b.Exec("ALTER TABLE t ADD COLUMN c" + std::to_string(n++) + " " + type + " DEFAULT " + dflt);
    });
    const auto library = QueryRows(db, "SELECT * FROM t");
    ASSERT_EQ(library.size(), 1u);
    QStringList expected;
    for (const DbValue& v : library[0])
        expected.append(ViewerText(v));
    const auto shown = ShowTable(engine, db, "t");
    ASSERT_EQ(shown->pane.lists[0].size(), 1u);
    EXPECT_EQ(shown->pane.lists[0][0], expected);

    const auto records = ParseCsv(ReadFileBytes(platform::JoinPath(Save({EXPORT_CSV, true, false, false}), "t.csv")).mid(3));
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(records[1].size(), qsizetype(library[0].size()));
    for (size_t c = 0; c < library[0].size(); ++c)
        EXPECT_TRUE(FieldMatches(records[1][qsizetype(c)], library[0][c]) || std::holds_alternative<Blob>(library[0][c]))
            << "column " << c << ": " << records[1][qsizetype(c)].toStdString();
}

// Each object writes only its own files, each inside its folder under one safe path component.
TEST_F(CsvExport, FileNamesStayOwnedAndInside)
{
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE x(a)");
        b.Exec("CREATE TABLE \"..\\x\"(a)");
        b.Exec("CREATE TABLE \"a:b\"(a)");
        b.Exec("CREATE TABLE \"a_b\"(a)");
        b.Exec("CREATE TABLE \"a/b\"(a)");
        b.Exec("CREATE TRIGGER x AFTER INSERT ON x BEGIN SELECT 1; END"); // triggers have names of their own
        b.Exec("CREATE TABLE \"q\"\"uote\"(a)");
        b.Run("INSERT INTO \"q\"\"uote\" VALUES(?)", {std::string("quoted name")});
        b.Run("INSERT INTO x VALUES(?)", {std::string("table x")});
        b.Run("INSERT INTO \"..\\x\" VALUES(?)", {std::string("escaped")});
        b.Run("INSERT INTO \"a:b\" VALUES(?)", {std::string("colon")});
        b.Run("INSERT INTO \"a_b\" VALUES(?)", {std::string("underscore")});
        b.Run("INSERT INTO \"a/b\" VALUES(?)", {std::string("slash")});
    });
    const QString folder = Save({EXPORT_CSV, true, true, false});
    const QStringList files = FilesBelow(folder);
    // Nothing lands beside the export folder; a name with a separator gets a safe name inside it.
    EXPECT_EQ(FilesBelow(target).size(), files.size());
    EXPECT_EQ(ReadFileBytes(platform::JoinPath(folder, ".._x.csv")), "\xEF\xBB\xBF" "a\r\nescaped\n")
        << files.join("|").toStdString();
    EXPECT_TRUE(ReadFileBytes(platform::JoinPath(folder, "x.csv")).endsWith("table x\n"));
    // A name holding a double quote: its rows go to the file that holds its header.
    EXPECT_EQ(ReadFileBytes(platform::JoinPath(folder, "q_uote.csv")), "\xEF\xBB\xBF" "a\r\nquoted name\n")
        << files.join("|").toStdString();
    // "a:b", "a_b" and "a/b" meet in the same safe name: each keeps a file of its own.
    QStringList contents;
    for (const char* name : {"a_b.csv", "a_b (2).csv", "a_b (3).csv"})
        contents.append(QString::fromUtf8(ReadFileBytes(platform::JoinPath(folder, name))).section('\n', 1));
    contents.sort();
    EXPECT_EQ(contents, (QStringList {"colon\n", "slash\n", "underscore\n"})) << files.join("|").toStdString();
    EXPECT_TRUE(ReadFileBytes(platform::JoinPath(folder, "x (trigger).csv")).startsWith(kBom + "Trigger Detail\r\n"))
        << files.join("|").toStdString();
}

// A record with more values than the table's text names columns keeps its line, with the values
// of the columns named, as the library reads it.
TEST_F(CsvExport, ARecordWithTooManyValuesKeepsItsLine)
{
    Build(BuildRecordWithTooManyValues);
    const QString folder = Save({EXPORT_CSV, true, false, false});
    EXPECT_EQ(ReadFileBytes(platform::JoinPath(folder, "t.csv")), kBom + "a\r\nkept\nx\n");
}

// A record cut short by damage (its next value runs past the record's end) keeps the values it has;
// its line still holds as many fields as the header.
TEST_F(CsvExport, ARecordCutShortStillFillsEveryField)
{
    Build([](DbBuilder& b) {
        b.Exec("CREATE TABLE t(a, b, c)");
        b.Run("INSERT INTO t VALUES(?, ?, ?)", {std::string("x"), std::string("yy"), std::string("z")});
    });
    // Header: its size, then texts of 1, 2 and 1 bytes; b is made a text of 57 bytes.
    const qsizetype at = ReadFileBytes(db).indexOf(QByteArray("\x04\x0F\x11\x0Fxyyz", 8));
    ASSERT_GE(at, 0);
    PatchBytes(db, at + 2, QByteArray("\x7F", 1));
    const QString folder = Save({EXPORT_CSV, true, false, false});
    EXPECT_EQ(ReadFileBytes(platform::JoinPath(folder, "t.csv")), kBom + "a,b,c\r\nx,,\n");
}

} // namespace
