#pragma once
// The files one save writes, each owned by one object: no export file ever truncates or
// appends to another object's file.
#include <QString>

#include <map>
#include <vector>

// The file-name part made from a name taken from a database: one safe path component, short
// enough to take a part number, a clash suffix and an extension.
QString ExportFileStem(const QString& name);

class ExportFileNames {
public:
    // A new export folder begins: nothing is claimed in it.
    void Clear() { m_owners.clear(); }
    // The file name (stem + extension) in folder that belongs to owner. A name another owner
    // holds gets clashSuffix (when given), then " (2)", " (3)" ... before the extension.
    QString Claim(const QString& folder, const QString& stem, const QString& extension, const QString& owner,
                  const QString& clashSuffix = {});

private:
    std::map<QString, QString> m_owners; // full path -> owner
};

// The table being exported: the name its files are made from and what its rows found so far.
struct ExportTableFiles {
    QString tableName;   // as CreateTableInFile received it
    QString walkName;    // the same name as the row walk hands it on
    QString csvPath[2];  // active rows, deleted rows; empty until first needed
    QString pdfPath[2];  // the current part file of each kind
    qint32 pdfPart[2] = {-1, -1};
    qint32 pdfPausedRow[2] = {0, 0}; // the row number the last pause was made for
    QByteArray insertSql; // the INSERT text for insertSqlValues values
    qsizetype insertSqlValues = -1;
    std::vector<qsizetype> insertColumns; // the values that statement binds, in order
    QString rowidName; // the name the statement gives the rowid under, before the values; or empty
};
