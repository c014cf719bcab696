// The two entries through which tables, rows and definitions reach the export target of the
// save: a new SQLite database, CSV files or PDF files.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"

ExportTableFiles& CorvanaSQLiteParser::ExportTableFor(const QString& name)
{
    // Rows arrive under the walk's form of the name; they belong to the table prepared last.
    if (!m_exportTable.tableName.isNull() && (name == m_exportTable.tableName || name == m_exportTable.walkName))
        return m_exportTable;
    m_exportTable = ExportTableFiles {};
    m_exportTable.tableName = name;
    m_exportTable.walkName = name;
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
        // The one entry the table is read from; a table that exists only under a name or with
        // columns of our own is made from that definition of our own.
        const qsizetype index = TableEntryIndex(tableName);
        if (index < 0)
            return;
        const QString sql = TableSource(tableName).ownOnly ? StandInDefinition(tableName)
                                                           : ReadTableEntry(m_pTableSqlList->at(index)).sql;
        if (m_nExportType == EXPORT_SQLITE) {
            if (!CreateTableInSQLFile(tableName, sql))
                result = false;
        } else if (m_nExportType == EXPORT_CSV) {
            WriteTableMetaDataInCSVFile(tableName, OBJKIND_TABLE, false);
            WriteTableMetaDataInCSVFile(tableName, OBJKIND_TABLE, true);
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
