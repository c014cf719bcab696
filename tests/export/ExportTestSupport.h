#pragma once
// Saving a database the way the Save command does, reading CSV files back, hashing files.
#include "fixtures/DbBuilder.h"
#include "fixtures/TestEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct SaveChoice {
    ExportType type = EXPORT_SQLITE;
    bool active = true;
    bool deleted = false;
    bool media = false;
    qint32 pdfLimit = 10;
};

// Writes every table (by the real names the tree items keep), view, trigger and index of an open database into a new export
// folder under target, as the Save command does; returns the export folder.
QString SaveDatabase(CorvanaSQLiteParser& engine, const QString& dbPath, const QString& target,
                     const SaveChoice& choice);

// An RFC 4180 reading of a CSV file: records of fields (CRLF or LF ends a record).
std::vector<QStringList> ParseCsv(const QByteArray& utf8);

QByteArray Sha256Of(const QString& path);
// Every deep-log entry written under a program folder, as one text.
QString DeepLogText(const QString& programFolder);
// Every file below a folder, as paths relative to it, sorted.
QStringList FilesBelow(const QString& folder);

// Table t as its definition stands: one column, a. Its second record holds a value more (a column
// added and then taken out of the definition again), as a damaged file can.
void BuildRecordWithTooManyValues(DbBuilder& b);

// A source database built at test time and opened as the viewer does, saved into folders below
// the test's own; every save checks that the source file's bytes stay unchanged.
class ExportTest : public testing::Test {
protected:
    TestFolders folders;
    MessageBoxRecorder boxes;
    CorvanaSQLiteParser engine;
    QString db;
    QString target;

    void Build(const std::function<void(DbBuilder&)>& fill, const DbOptions& options = {});
    // The export folder.
    QString Save(const SaveChoice& choice);
};

// A CSV or PDF field read back holds the value the library returns: an integer in decimal, a real
// that reads back as the same double, a text whole (up to a zero, where a file may end it), a NULL
// as "NULL". A BLOB is an empty field (no media files).
bool FieldMatches(const QString& field, const DbValue& value);
