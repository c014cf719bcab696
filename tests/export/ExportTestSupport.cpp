/*
 * Helpers for the export tests: SaveDatabase drives the engine through one save as the Save
 * command does, and ParseCsv, FieldMatches and FilesBelow read the results back. ExportTest ties
 * them together. Build must run first, since it sets the source path and the target folder and
 * opens the source. Save then hashes the source before and after saving, so a test fails if
 * exporting changes it.
 */
#include "ExportTestSupport.h"


#include <QCryptographicHash>

#include <cstring>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// Each schema-list entry is reduced to the name that GetTableNameIndex returns for it at index 2;
// the list is dereferenced without a check.
QStringList NamesOf(CorvanaSQLiteParser& engine, const SchemaList& list)
{
    QStringList names;
    for (const QString& entry : *list)
        names.append(engine.GetTableNameIndex(entry, 2));
    return names;
}

} // namespace

QString SaveDatabase(CorvanaSQLiteParser& engine, const QString& dbPath, const QString& target,
                     const SaveChoice& choice)
{
    EXPECT_TRUE(engine.SwitchToDatabase(dbPath));
    // Every export option is copied onto the engine before SetOutputFolder, which makes the dated
    // folder named from the source file's name.
    engine.m_nExportType = choice.type;
    engine.m_bExportActive = choice.active;
    engine.m_bExportDeleted = choice.deleted;
    engine.m_bExportMedia = choice.media;
    engine.m_nPdfLimit = choice.pdfLimit;
    engine.m_nPdfRowsActive = engine.m_nPdfRowsDeleted = 1;
    engine.m_exportOutcome.Clear();
    engine.SetOutputFolder(target, QFileInfo(dbPath).fileName());
    // The tree hands each table on by its real name.
    bool carrySequence = false;
    // In a SQLite export, sqlite_sequence is left out of the loop and only reported to
    // FinishSqliteTables, which runs after every other table.
    for (const QString& table : engine.m_arrTableNames) {
        if (choice.type == EXPORT_SQLITE && table == QLatin1String("sqlite_sequence")) {
            carrySequence = true;
            continue;
        }
        // Page counters and the BOM flag are reset before each table, so no table inherits the
        // previous one's part numbers or finds its mark already written.
        engine.m_nPdfRowsActive = engine.m_nPdfRowsDeleted = 1;
        engine.m_nPdfPartActive = engine.m_nPdfPartDeleted = 0;
        engine.m_bCsvBomWritten = false;
        engine.m_nObjectKind = OBJKIND_TABLE;
        engine.FillSQLiteDataInList(table, nullptr, nullptr, OBJKIND_TABLE, true, nullptr, nullptr, nullptr);
    }
    if (choice.type == EXPORT_SQLITE)
        engine.FinishSqliteTables(carrySequence);
    // Views, triggers and indexes are written only after all tables.
    const std::pair<ObjectKind, SchemaList> others[] = {
        {OBJKIND_VIEW, engine.m_pViewList}, {OBJKIND_TRIGGER, engine.m_pTriggerList}, {OBJKIND_INDEX, engine.m_pIndexList}};
    for (const auto& [kind, list] : others) {
        for (const QString& name : NamesOf(engine, list)) {
            engine.m_nObjectKind = kind;
            engine.FillSQLiteDataInList(name, nullptr, nullptr, kind, true, nullptr, nullptr, nullptr);
        }
    }
    // The export connection is closed and the PDF library freed before returning, so nothing stays
    // open into the next save or the test's checks.
    engine.CloseExportConnection();
    engine.FreePdfLibrary();
    return engine.m_strOutputFolder;
}

// A state machine over the decoded text. A quote opens a quoted field only when the field is still
// empty, and a doubled quote inside yields one quote. CR ends a record only before LF. For
// example, a,"b""c" followed by CRLF gives {a, b"c}.
std::vector<QStringList> ParseCsv(const QByteArray& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == u',') {
            record.append(field);
            field.clear();
            fieldStarted = true;
        } else if (c == u'\n' || (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) {
            if (c == u'\r')
                ++i;
            record.append(field);
            records.push_back(record);
            record.clear();
            field.clear();
            fieldStarted = false;
        } else {
            EXPECT_NE(c, u'"') << "a bare quote inside an unquoted field";
            EXPECT_NE(c, u'\r') << "a bare carriage return inside an unquoted field";
            field += c;
            fieldStarted = true;
        }
    }
    EXPECT_FALSE(quoted) << "an unclosed quoted field";
    // A last record with no line end is kept once any field has started: "x," gives {x, ""}, while
    // empty text gives no records.
    if (fieldStarted || !field.isEmpty()) {
        record.append(field);
        records.push_back(record);
    }
    return records;
}

QByteArray Sha256Of(const QString& path)
{
    return QCryptographicHash::hash(ReadFileBytes(path), QCryptographicHash::Sha256);
}

QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    // Hidden and system files are listed too, so a stray dot-file in the export shows up in the
    // counts.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

void ExportTest::Build(const std::function<void(DbBuilder&)>& fill, const DbOptions& options)
{
    db = folders.Path("source.db");
    target = folders.Path("out");
    QDir().mkpath(target);
    {
        DbBuilder b(db, options);
        fill(b);
    }
    ASSERT_TRUE(OpenLikeTheViewer(engine, db));
}

QString ExportTest::Save(const SaveChoice& choice)
{
    const QByteArray before = Sha256Of(db);
    const QString folder = SaveDatabase(engine, db, target, choice);
    EXPECT_EQ(Sha256Of(db), before);
    return folder;
}

bool FieldMatches(const QString& field, const DbValue& value)
{
    if (std::holds_alternative<std::monostate>(value))
        return field == QLatin1String("NULL");
    if (auto n = std::get_if<int64_t>(&value))
        return field == QString::number(qlonglong(*n));
    if (auto d = std::get_if<double>(&value)) {
        bool ok = false;
        const double back = field.toDouble(&ok);
        // The double must match bit for bit and the field must hold '.' or 'e': "5.1" passes for
        // 5.1, but "5" fails for 5.0.
        return ok && std::memcmp(&back, d, sizeof back) == 0 && (field.contains('.') || field.contains('e'));
    }
    if (std::holds_alternative<Blob>(value))
        return field.isEmpty();
    const std::string& s = std::get<std::string>(value);
    QString text = QString::fromUtf8(s.data(), qsizetype(s.size()));
    // A text counts only up to its first U+0000, as a file may cut it there.
    const qsizetype zero = text.indexOf(QChar(0));
    return field == (zero >= 0 ? text.left(zero) : text);
}

void BuildRecordWithTooManyValues(DbBuilder& b)
{
    b.Exec("CREATE TABLE t(a)");
    b.Run("INSERT INTO t VALUES(?)", {std::string("kept")});
    b.Exec("ALTER TABLE t ADD COLUMN b");
    b.Run("INSERT INTO t VALUES(?, ?)", {std::string("x"), std::string("y")});
    // Rewriting the stored definition leaves the second row with two values while the schema names
    // only column a.
    b.Exec("PRAGMA writable_schema = ON");
    b.Run("UPDATE sqlite_master SET sql = ? WHERE name = ?", {std::string("CREATE TABLE t(a)"), std::string("t")});
    b.Exec("PRAGMA writable_schema = OFF");
}

QString DeepLogText(const QString& programFolder)
{
    QString text;
    QDirIterator it(programFolder + "/DEEP_LOGS", QDir::Files);
    while (it.hasNext()) {
        const QByteArray bytes = ReadFileBytes(it.next());
        // Each log file is read as UTF-16 in native byte order; an odd trailing byte is dropped by
        // the halving.
        text += QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    }
    return text;
}
