// The two entries through which tables, rows and definitions reach the export target of the
// save: a new SQLite database, CSV files or PDF files.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"

namespace {

// The name as the row walk hands it on: trimmed, without double or single quotes.
QString WalkNameOf(const QString& tableName)
{
    QString name = tableName.trimmed();
    name.remove(QLatin1Char('"'));
    name.remove(QLatin1Char('\''));
    return name;
}

} // namespace

ExportTableFiles& CorvanaSQLiteParser::ExportTableFor(const QString& name)
{
    // Rows arrive under the walk's form of the name; they belong to the table prepared last.
    if (!m_exportTable.tableName.isNull() && (name == m_exportTable.tableName || name == m_exportTable.walkName))
        return m_exportTable;
    m_exportTable = ExportTableFiles {};
    m_exportTable.tableName = name;
    m_exportTable.walkName = WalkNameOf(name);
    return m_exportTable;
}

bool CorvanaSQLiteParser::CreateTableInFile(const QString& tableName)
{
    if (m_pExportTarget)
        return m_pExportTarget->CreateTableInFile(tableName);
    bool result = true;
    platform::Guarded("CorvanaSQLiteParser::CreateTableInFile", __LINE__, [&] {
        // A new table: its files, part numbers and pauses start afresh.
        m_exportTable = ExportTableFiles {};
        ExportTableFor(tableName);
        // Set before anything can fail, so that no row of this table can reach the table before it.
        QString quoted = tableName;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        m_strInsertTableName = QLatin1Char('"') + quoted + QLatin1Char('"');
        if (m_nExportType != EXPORT_SQLITE && m_nExportType != EXPORT_CSV && m_nExportType != EXPORT_PDF) {
            result = false; // no target behind this export type
            return;
        }
        // The entries named tableName itself; when there is none, those whose names read the same
        // as the tree shows names (brackets off, double quotes made blanks, trimmed).
        QString wanted = tableName;
        wanted.replace(QLatin1Char('"'), QLatin1Char(' '));
        wanted = wanted.trimmed();
        std::vector<TableEntry> entries;
        for (const QString& entry : *m_pTableSqlList)
            if (TableEntry fields = ReadTableEntry(entry); fields.name == tableName)
                entries.push_back(std::move(fields));
        if (entries.empty()) {
            for (const QString& entry : *m_pTableSqlList) {
                TableEntry fields = ReadTableEntry(entry);
                QString entryName = ColumnBracket(fields.name);
                entryName.replace(QLatin1Char('"'), QLatin1Char(' '));
                if (entryName.trimmed() == wanted)
                    entries.push_back(std::move(fields));
            }
        }
        for (const TableEntry& entry : entries) {
            if (m_nExportType == EXPORT_SQLITE) {
                if (!CreateTableInSQLFile(tableName, entry.sql)) {
                    result = false;
                    return;
                }
            } else if (m_nExportType == EXPORT_CSV) {
                WriteTableMetaDataInCSVFile(tableName, OBJKIND_TABLE, false);
                WriteTableMetaDataInCSVFile(tableName, OBJKIND_TABLE, true);
            }
        }
    });
    return result;
}

bool CorvanaSQLiteParser::InsertRowInTable(const ItemList* values, IStatusText* statusWindow,
                                           const QString& statusText, const QString& text, const QString& name,
                                           bool deleted)
{
    if (m_pExportTarget)
        return m_pExportTarget->InsertRowInTable(values, statusWindow, statusText, text, name, deleted);
    // Nothing more is written for an object whose file or table could not be made.
    if (m_exportOutcome.CurrentFailed())
        return false;
    bool result = true;
    platform::Guarded("CorvanaSQLiteParser::InsertRowInTable", __LINE__, [&] {
        const bool definition =
            m_nObjectKind == OBJKIND_VIEW || m_nObjectKind == OBJKIND_INDEX || m_nObjectKind == OBJKIND_TRIGGER;
        if (m_nObjectKind != OBJKIND_TABLE && !definition)
            return;
        // A table row without values (a damaged record): no CSV line or PDF row of empty fields
        // stands for it.
        if (!definition && (!values || values->empty()) && (m_nExportType == EXPORT_CSV || m_nExportType == EXPORT_PDF))
            return;
        switch (m_nExportType) {
        case EXPORT_SQLITE:
            result = definition ? CreateViewInSQLite(name, text) : InsertSqliteRow(values, statusWindow, statusText);
            break;
        case EXPORT_CSV:
            result = InsertCsvLine(values, text, name, deleted);
            break;
        case EXPORT_PDF:
            result = definition ? InsertPdfObject(text, name) : InsertPdfRow(*values, name, deleted);
            break;
        default:
            result = false; // no target behind this export type: nothing was written
            break;
        }
    });
    return result;
}
