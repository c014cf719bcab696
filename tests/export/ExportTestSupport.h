#pragma once
// Saving a database the way the Save command does, reading CSV files back, hashing files.
#include "fixtures/TestEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct SaveChoice {
    ExportType type = EXPORT_SQLITE;
    bool active = true;
    bool deleted = false;
    bool media = false;
    qint32 pdfLimit = 10;
};

// Writes every table (tree texts), view, trigger and index of an open database into a new export
// folder under target, as the Save command does; returns the export folder.
QString SaveDatabase(CorvanaSQLiteParser& engine, const QString& dbPath, const QString& target,
                     const SaveChoice& choice);

// An RFC 4180 reading of a CSV file: records of fields (CRLF or LF ends a record).
std::vector<QStringList> ParseCsv(const QByteArray& utf8);

QByteArray Sha256Of(const QString& path);
// Every file below a folder, as paths relative to it, sorted.
QStringList FilesBelow(const QString& folder);
