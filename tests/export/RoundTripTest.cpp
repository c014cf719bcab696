// Every value of a source database, in each text encoding, exported to each target and read back:
// the SQLite export through the library (type and value, rowids included), CSV files through an
// RFC 4180 reader, PDF files through pdftotext.
#include "ExportTestSupport.h"

#include "PdfTools.h"
#include "export/ExportDatabase.h"
#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace {

using namespace std::string_literals;

const std::string kLongText = std::string(1500, 'x') + "\xC3\xA9 end"; // longer than a 1,024-byte page

const std::vector<std::string> kTexts = {
    "  blanks at both ends  ",
    "before\0after"s,
    "",
    "NULL",
    "SpecialSepRatrer",
    "one ColoumSepraterForPDF two",
    "\"Comma\"",
    "a,b",
    "say \"hi\"",
    "two\r\nlines",
    "Z\xC3\xBCrich \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
    kLongText,
    "escape \x1B" "27; here",
    "RowSepraterView SchemaNameSpecialSeprater",
    "View NameSpecialSepraterv",
};
const std::vector<double> kReals = {1e-9, 1e-308, 5e-324, 0.1234567, 0.1, 2.5, -0.0, 1e300, 3.0, -7.25};
const std::vector<int64_t> kIntegers = {0, 1, -1, 127, INT64_MIN, INT64_MAX, int64_t(1) << 40};

std::vector<uint8_t> Png()
{
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (int i = 0; i < 3000; ++i) // spills onto overflow pages
        bytes.push_back(uint8_t(i * 7));
    return bytes;
}

const std::vector<DbValue> kBlobs = {Blob {}, Blob {Png()}, Blob {{0, 1, 2}}, DbValue {}};

// The tables of the source, each with the query that reads it back (rowid first, where there is one).
struct Table {
    std::string name;
    std::string query;
};
const std::vector<Table> kTables = {
    {"vals", "SELECT _rowid_, * FROM vals ORDER BY _rowid_"},
    {"norowid", "SELECT _rowid_, * FROM norowid ORDER BY _rowid_"},
    {"takes", "SELECT _rowid_, * FROM takes ORDER BY _rowid_"},
    {"descpk", "SELECT _rowid_, * FROM descpk ORDER BY _rowid_"},
    {"strict_t", "SELECT _rowid_, * FROM strict_t ORDER BY _rowid_"},
    {"grown", "SELECT _rowid_, * FROM grown ORDER BY _rowid_"},
    {"wide", "SELECT _rowid_, * FROM wide ORDER BY _rowid_"},
    {"names", "SELECT _rowid_, * FROM names ORDER BY _rowid_"},
};

void Fill(DbBuilder& b)
{
    b.Exec("CREATE TABLE vals(id INTEGER PRIMARY KEY, i INTEGER, r REAL, t TEXT, b BLOB, a, n NUMERIC)");
    const std::vector<DbValue> anything = {int64_t(-5), 0.5, "text"s, Blob {{9, 8}}, DbValue {}, "  7 "s};
    const std::vector<DbValue> numeric = {"12"s, 2.5, int64_t(7), "abc"s, "1e3"s};
    for (size_t k = 0; k < kTexts.size(); ++k)
        b.Run("INSERT INTO vals VALUES(?, ?, ?, ?, ?, ?, ?)",
              {int64_t(k + 1), kIntegers[k % kIntegers.size()], kReals[k % kReals.size()], kTexts[k],
               kBlobs[k % kBlobs.size()], anything[k % anything.size()], numeric[k % numeric.size()]});
    // Rowids of their own, and a column that takes the name "rowid".
    b.Exec("CREATE TABLE norowid(x TEXT, y REAL)");
    b.Exec("INSERT INTO norowid(rowid, x, y) VALUES(7, 'seven', 1.5), (1099511627776, 'big', NULL), (-3, 'neg', 2)");
    b.Exec("CREATE TABLE takes(rowid TEXT, v)");
    b.Exec("INSERT INTO takes(_rowid_, rowid, v) VALUES(42, 'column', 1), (9, 'other', 2)");
    // Not a rowid alias: its stored NULL stays NULL.
    b.Exec("CREATE TABLE descpk(id INTEGER PRIMARY KEY DESC, v TEXT)");
    b.Exec("INSERT INTO descpk VALUES(NULL, 'null key'), (5, 'five')");
    b.Exec("CREATE TABLE strict_t(i INTEGER, r REAL, t TEXT, b BLOB, a ANY) STRICT");
    b.Run("INSERT INTO strict_t VALUES(?, ?, ?, ?, ?)", {int64_t(1), 1.5, kLongText, Blob {}, "any text"s});
    b.Run("INSERT INTO strict_t VALUES(?, ?, ?, ?, ?)", {int64_t(2), 2.0, ""s, Blob {{0}}, 3.25});
    b.Run("INSERT INTO strict_t VALUES(?, ?, ?, ?, ?)", {DbValue {}, DbValue {}, DbValue {}, DbValue {}, Blob {{1, 2}}});
    // A row from before columns were added takes their defaults.
    b.Exec("CREATE TABLE grown(a INTEGER PRIMARY KEY, b TEXT)");
    b.Exec("INSERT INTO grown VALUES(1, 'before')");
    b.Exec("ALTER TABLE grown ADD COLUMN c TEXT DEFAULT 'dflt'");
    b.Exec("ALTER TABLE grown ADD COLUMN d INTEGER DEFAULT -5");
    b.Exec("ALTER TABLE grown ADD COLUMN e REAL DEFAULT 2");
    b.Exec("ALTER TABLE grown ADD COLUMN f NUMERIC DEFAULT '3.0'");
    b.Exec("ALTER TABLE grown ADD COLUMN g DEFAULT NULL");
    b.Exec("ALTER TABLE grown ADD COLUMN h BLOB DEFAULT X'0102'");
    b.Exec("INSERT INTO grown VALUES(2, 'after', 'given', 1, 1.5, 'x', 7, X'03')");
    // A record header longer than the first page of its cell.
    std::string wide = "CREATE TABLE wide(c0";
    for (int c = 1; c < 1100; ++c)
        wide += ", c" + std::to_string(c);
    b.Exec(wide + ")");
    b.Exec("INSERT INTO wide(c0, c500, c1099) VALUES(1, 'middle', 2.5), (2, NULL, 'last')");
    // Column names holding commas and the words that join a row's texts.
    b.Exec("CREATE TABLE names(\"a,b\" TEXT, \"ColoumSepraterForPDF\" TEXT, \"View NameSpecialSeprater\" INTEGER)");
    b.Exec("INSERT INTO names VALUES('x,y', 'SpecialSepRatrer', 1)");
}

// The text each real of the source takes in a PDF export, written out by hand: the shortest that
// reads back to the same double, ".0" on an integral one.
QString RealText(double value)
{
    struct Known {
        double value;
        const char* text;
    };
    static const Known kKnown[] = {
        {1e-9, "1e-09"}, {1e-308, "1e-308"}, {5e-324, "5e-324"}, {0.1234567, "0.1234567"}, {0.1, "0.1"},
        {0.5, "0.5"},    {1.5, "1.5"},       {2.5, "2.5"},       {3.25, "3.25"},           {-7.25, "-7.25"},
        {1e300, "1e+300"}, {2.0, "2.0"},     {3.0, "3.0"},
    };
    if (value == 0.0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    for (const Known& k : kKnown)
        if (k.value == value)
            return QString::fromLatin1(k.text);
    ADD_FAILURE() << "no text written down for the real " << value;
    return QString();
}

// Equal by type and value: reals bit for bit, texts and BLOBs byte for byte.
bool SameValue(const DbValue& a, const DbValue& b)
{
    if (a.index() != b.index())
        return false;
    if (auto d = std::get_if<double>(&a))
        return std::memcmp(d, &std::get<double>(b), sizeof(double)) == 0;
    if (auto s = std::get_if<Blob>(&a))
        return s->bytes == std::get<Blob>(b).bytes;
    if (auto n = std::get_if<int64_t>(&a))
        return *n == std::get<int64_t>(b);
    if (auto s = std::get_if<std::string>(&a))
        return *s == std::get<std::string>(b);
    return true; // both NULL
}

std::string Describe(const DbValue& v)
{
    if (std::holds_alternative<std::monostate>(v))
        return "NULL";
    if (auto n = std::get_if<int64_t>(&v))
        return "integer " + std::to_string(*n);
    if (auto d = std::get_if<double>(&v)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "real %.17g", *d);
        return buf;
    }
    if (auto s = std::get_if<std::string>(&v))
        return "text '" + *s + "'";
    return "blob of " + std::to_string(std::get<Blob>(v).bytes.size()) + " bytes";
}

std::vector<QString> ColumnNames(const QString& db, const std::string& table)
{
    std::vector<QString> names;
    for (const DbRow& r : QueryRows(db, "SELECT name FROM pragma_table_info('" + table + "')"))
        names.push_back(QString::fromStdString(std::get<std::string>(r[0])));
    return names;
}

class RoundTrip : public ExportTest, public testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        platform::SetPauseForTests([](int, const platform::KeepAlive& keepAlive) { return keepAlive(); });
        Build(Fill, DbOptions {1024, GetParam()});
    }
    void TearDown() override { platform::SetPauseForTests({}); }

    // Each CSV field of each table against the library's values; with media files, BLOBs and
    // long texts against the files their fields name.
    void CheckCsv(const QString& folder, bool media)
    {
        for (const Table& table : kTables) {
            SCOPED_TRACE(table.name);
            const QByteArray bytes = ReadFileBytes(platform::JoinPath(folder, QString::fromStdString(table.name) + ".csv"));
            ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
            const auto records = ParseCsv(bytes.mid(3));
            const auto rows = QueryRows(db, table.query);
            const auto names = ColumnNames(db, table.name);
            ASSERT_EQ(records.size(), rows.size() + 1);
            ASSERT_EQ(records[0].size(), qsizetype(names.size()));
            for (size_t r = 0; r < rows.size(); ++r) {
                ASSERT_EQ(records[r + 1].size(), qsizetype(names.size())) << "row " << r;
                for (size_t c = 0; c < names.size(); ++c) {
                    const QString& field = records[r + 1][qsizetype(c)];
                    const DbValue& value = rows[r][c + 1];
                    const auto* blob = std::get_if<Blob>(&value);
                    const auto* text = std::get_if<std::string>(&value);
                    const bool toFile = media && (blob || (text && *text == kLongText));
                    if (toFile)
                        EXPECT_EQ(ReadFileBytes(field), blob ? QByteArray(reinterpret_cast<const char*>(blob->bytes.data()),
                                                                          qsizetype(blob->bytes.size()))
                                                             : QByteArray::fromStdString(kLongText));
                    else
                        EXPECT_TRUE(FieldMatches(field, value))
                            << "row " << r << " column " << names[c].toStdString() << ": " << field.toStdString()
                            << " for " << Describe(value);
                }
            }
        }
    }
};

TEST_P(RoundTrip, SqliteExportHoldsEveryValueByType)
{
    const QString out = platform::JoinPath(Save({EXPORT_SQLITE, true, false, false}), "source.db");
    for (const Table& table : kTables) {
        SCOPED_TRACE(table.name);
        const auto expected = QueryRows(db, table.query);
        const auto got = QueryRows(out, table.query);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t r = 0; r < got.size(); ++r) {
            ASSERT_EQ(got[r].size(), expected[r].size());
            for (size_t c = 0; c < got[r].size(); ++c)
                EXPECT_TRUE(SameValue(got[r][c], expected[r][c]))
                    << "row " << r << " column " << c << ": " << Describe(got[r][c]) << " for " << Describe(expected[r][c]);
        }
    }
    // The file has the source's text encoding, so UTF-16 texts keep every unit.
    EXPECT_EQ(std::get<std::string>(QueryRows(out, "PRAGMA encoding")[0][0]), GetParam());
    EXPECT_TRUE(boxes.requests.empty());
}

TEST_P(RoundTrip, CsvFieldsReadBackEqual)
{
    CheckCsv(Save({EXPORT_CSV, true, false, false}), false);
    CheckCsv(Save({EXPORT_CSV, true, false, true}), true);
    EXPECT_TRUE(boxes.requests.empty());
}

TEST_P(RoundTrip, PdfHoldsEveryNameAndValue)
{
    const QString folder = Save({EXPORT_PDF, true, false, false, 100}); // every table in one file
    for (const Table& table : kTables) {
        SCOPED_TRACE(table.name);
        const QString file = platform::JoinPath(folder, QString::fromStdString(table.name) + ".pdf");
        ASSERT_TRUE(QFile::exists(file));
        // The text of the rows, without the page footers and headers between them.
        const QRegularExpression pageBreak("\\nPage \\d+\\n\\n\\f[^\\n]*\\n\\n(Row \\d+ \\(continued\\)\\n)?");
        const std::string text = pdftest::unwrapped(
            QString::fromStdString(pdftest::pdftotext(file.toStdString())).replace(pageBreak, "\n").toStdString());
        const auto rows = QueryRows(db, table.query);
        const auto names = ColumnNames(db, table.name);
        size_t at = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            at = text.find("Row " + std::to_string(r + 1), at);
            ASSERT_NE(at, std::string::npos) << "row " << r;
            // Each column's name and value, in order; values that wrap or hold line breaks are
            // looked for as their words, control characters (which draw nothing) left out.
            for (size_t c = 0; c < names.size(); ++c) {
                const DbValue& value = rows[r][c + 1];
                const std::string name = names[c].toStdString() + ":";
                const size_t found = text.find(name, at);
                ASSERT_NE(found, std::string::npos) << name;
                at = found + name.size();
                QString field;
                if (!std::holds_alternative<Blob>(value))
                    field = std::holds_alternative<double>(value) ? RealText(std::get<double>(value))
                        : std::holds_alternative<int64_t>(value)  ? QString::number(qlonglong(std::get<int64_t>(value)))
                        : std::holds_alternative<std::string>(value)
                        ? QString::fromUtf8(std::get<std::string>(value).c_str())
                        : QStringLiteral("NULL");
                for (QChar& ch : field)
                    if (ch.unicode() < 0x20)
                        ch = u' ';
                for (const QString& word : field.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
                    const size_t w = text.find(word.toStdString(), at);
                    ASSERT_NE(w, std::string::npos) << name << " " << word.toStdString();
                    at = w + size_t(word.toUtf8().size());
                }
            }
        }
    }
    EXPECT_TRUE(boxes.requests.empty());
}

INSTANTIATE_TEST_SUITE_P(Export, RoundTrip, testing::Values("UTF-8", "UTF-16le", "UTF-16be"),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
