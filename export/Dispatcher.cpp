// The one entry for showing or exporting an object of the tree.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"
#include "platform/FileSystem.h"

#include <memory>

namespace {

// Restores the exporting flag on every way out.
struct ExportingFlag {
    bool& flag;
    ~ExportingFlag() { flag = false; }
};

} // namespace

void CorvanaSQLiteParser::FillSQLiteDataInList(const QString& name, IRecordPane* pDataDlg, ITabStrip* pTabDlg,
                                               ObjectKind kind, bool bExporting, IProgressBar* pProgress,
                                               IStatusText* pStatusWnd, IStopButton* pStop)
{
    ExportingFlag restore {m_bExporting};
    if (bExporting) {
        m_exportOutcome.BeginObject(platform::FileNameOf(m_strCurrentDbKey), name, kind);
        m_bStopAnswered = false;
    }
    const bool ran = platform::Guarded("CorvanaSQLiteParser::FillSQLiteDataInList", __LINE__, [&] {
        if (Yield())
            return;
        m_bExporting = bExporting;
        if (kind == OBJKIND_TABLE) {
            if (!bExporting) {
                if (pTabDlg) {
                    pTabDlg->SetObjectType(QStringLiteral("Table"));
                    pTabDlg->SetTableName(name);
                }
                if (pDataDlg)
                    pDataDlg->ShowObjectText(false);
                if (pProgress)
                    pProgress->Show(true);
                if (pStatusWnd)
                    pStatusWnd->Show(true);
                if (pStop)
                    pStop->Show(true);
            }
            ShowSQLiteTableData(name, pDataDlg, pTabDlg, pStatusWnd, pProgress, pStop);
        } else if (kind != OBJKIND_OTHER) {
            if (!bExporting) {
                if (pTabDlg)
                    pTabDlg->SetObjectType(QStringLiteral("Other"));
                if (pDataDlg)
                    pDataDlg->ShowObjectText(true);
                if (pProgress)
                    pProgress->Show(false);
                if (pStatusWnd)
                    pStatusWnd->Show(false);
            }
            ShowSQLiteTextdata(pDataDlg, kind, name);
        }
    });
    // The object's CSV lines are all written; its file is not held open past it.
    const QString csvPath = m_csvFile.Path();
    if (!m_csvFile.Close() && bExporting)
        ExportFileFailed("CorvanaSQLiteParser::FillSQLiteDataInList", __LINE__, QStringLiteral("Could not write"),
                         csvPath);
    if (bExporting) {
        if (m_nExportType == EXPORT_SQLITE)
            CheckExportDatabaseFile();
        m_exportOutcome.EndObject(ran && !m_bStopAnswered);
    }
}

void CorvanaSQLiteParser::ShowSQLiteTableData(const QString& name, IRecordPane* pDataDlg, ITabStrip* pTabDlg,
                                              IStatusText* pStatusWnd, IProgressBar* pProgress, IStopButton* pStop)
{
    platform::Guarded("CorvanaSQLiteParser::ShowSQLiteTableData", __LINE__, [&] {
        // The table's entry, by the name the tree item keeps, compared as stored.
        const qsizetype index = TableEntryIndex(name);
        if (index < 0) {
            if (m_bExporting)
                m_exportOutcome.ObjectFailed(QString(), QString(), QStringLiteral("its definition was not found"));
            return;
        }
        const QString rootText = ReadTableEntry(m_pTableSqlList->at(index)).root;

        DeleteTempWorkFolder();
        // The working database and the row walk know the table by that same name.
        const QString& sqlName = name;
        const QString& walkName = name;

        bool haveConnection = true;
        platform::Guarded("CorvanaSQLiteParser::ShowSQLiteTableData", __LINE__, [&] {
            m_lstColumnNames.clear();
            DeleteTableColumnInfo();
            const auto working = m_pSchemaDbMap->find(m_strCurrentDbKey);
            if (working == m_pSchemaDbMap->end()) {
                haveConnection = false;
                return;
            }
            GetCoulumnSql(working->second->Connection(), sqlName);
            if (!m_bExporting && pTabDlg) {
                pTabDlg->SetColumnList(&m_lstColumnInfo);
            } else if (m_bExporting) {
                if (!CreateTableInFile(sqlName))
                    WriteDeepLog("CorvanaSQLiteParser::ShowSQLiteTableData", __LINE__,
                                 QStringLiteral("Error while creating table ") + sqlName);
                // The rows arrive under the walk name: they belong to this table's files.
                m_exportTable.walkName = walkName;
            }
        });
        if (!haveConnection || m_lstColumnNames.isEmpty()) {
            if (m_bExporting)
                m_exportOutcome.ObjectFailed(QString(), QString(), QStringLiteral("its columns could not be learned"));
            return;
        }
        // A table whose file or table could not be made gets no rows; a failure ended the save.
        if (m_bExporting && (m_exportOutcome.CurrentFailed() || m_exportOutcome.Ended()))
            return;

        const qsizetype n = m_lstColumnNames.size();
        QString header;
        // The bar stands for the walk of the rows alone: it grows once, from 0, over the table.
        for (qsizetype c = 1; c <= n; ++c) {
            if (Yield())
                break;
            if (!m_bExporting) {
                if (pStatusWnd)
                    pStatusWnd->SetText(QStringLiteral("  Enumerating columns..."));
                // The pane cuts the header at its commas: a comma inside a name is shown as a blank,
                // so that every value stays under its own heading.
                header += ColumnBracket(m_lstColumnNames[c - 1].trimmed()).replace(QLatin1Char(','), QLatin1Char(' '))
                    + QLatin1String(", ");
                Yield(); // only the first answer can stop the loop
            }
        }
        if (!m_bExporting && pTabDlg && pDataDlg) {
            pDataDlg->SetColumns(header, 0);
            pDataDlg->SetColumns(header, 2);
        }
        if (pStatusWnd)
            pStatusWnd->SetText(QStringLiteral("  Records : 0"));

        const qint32 root = rootText.toInt();
        platform::Guarded("CorvanaSQLiteParser::ShowSQLiteTableData", __LINE__, [&] {
            WalkBtree(root, Windows {pDataDlg, pStatusWnd, pProgress, pStop}, true, walkName);
        });
    });
}

void CorvanaSQLiteParser::ShowSQLiteTextdata(IRecordPane* pDataDlg, ObjectKind kind, const QString& name)
{
    platform::Guarded("CorvanaSQLiteParser::ShowSQLiteTextdata", __LINE__, [&] {
        if (m_bExporting) {
            // The export keeps the definition as the file holds it; "\r\n" line ends are for display.
            const QString text = GetDefinitionForExport(kind, name);
            if (m_nExportType == EXPORT_CSV && !WriteTableMetaDataInCSVFile(name, kind, false))
                return;
            InsertRowInTable(nullptr, nullptr, QString(), text, name, false);
            return;
        }
        QString text;
        if (kind == OBJKIND_VIEW)
            text = GetSQLiteView(name);
        else if (kind == OBJKIND_INDEX)
            text = GetSQLiteIndex(name);
        else if (kind == OBJKIND_TRIGGER)
            text = GetTriggerInfo(name);
        if (pDataDlg)
            pDataDlg->SetObjectText(text);
    });
}
