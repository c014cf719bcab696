// Failed writes and calls of an export: logged in detail in the deep log, recorded in the save's
// outcome, and sorted by what they leave possible: the save ends, the object is not whole, or
// one row is missing.
#include "reader/CorvanaSQLiteParser.h"

#include "export/ExportDatabase.h"
#include "export/SqliteHelpers.h"
#include "platform/DeepLog.h"
#include "platform/FileSystem.h"

#include <sqlite3.h>

bool CorvanaSQLiteParser::RecordExportFailure(const char* method, int line, const QString& call, bool endsSave,
                                              const QString& action, const QString& file, int code,
                                              const QString& reason, const QString& rowRefusal)
{
    QString entry = QStringLiteral("%1: %2: error %3, %4").arg(call, file).arg(code).arg(reason);
    if (endsSave) {
        m_exportOutcome.SaveFailed(m_strSavingDatabase, action, file, reason);
    } else if (!rowRefusal.isEmpty()) {
        const qint64 refused = m_exportOutcome.Refused(rowRefusal);
        if (refused > ExportOutcome::kLoggedRefusals)
            return false; // counted; the first ones of the object are in the log
        if (refused == ExportOutcome::kLoggedRefusals)
            entry += QStringLiteral(" (further rows of this object that fail are counted, not logged)");
    } else {
        m_exportOutcome.ObjectFailed(action, file, reason);
    }
    WriteDeepLog(method, line, entry + QLatin1Char('\n'));
    return endsSave;
}

bool CorvanaSQLiteParser::ExportFileFailed(const char* method, int line, const QString& action, const QString& path,
                                           bool rowLevel)
{
    const int code = platform::LastFileError();
    const QString reason = platform::ErrorText(code);
    return RecordExportFailure(method, line, action, platform::IsStorageFailure(code), action, path, code, reason,
                               rowLevel ? action + QLatin1Char(' ') + path + QStringLiteral(": ") + reason : QString());
}

bool CorvanaSQLiteParser::ExportSqliteFailed(const char* method, int line, const char* call, int rc, bool rowLevel,
                                             const QString& action)
{
    // The connection knows the extended code of its last failure (a CHECK, not just a constraint).
    const int extended = g_pExportDb ? sqlite3_extended_errcode(g_pExportDb) : rc;
    const int code = (extended & 0xFF) == (rc & 0xFF) ? extended : rc;
    const QString reason = SqliteFailureText(g_pExportDb, rc);
    return RecordExportFailure(method, line, QLatin1String(call), IsStorageSqliteError(rc),
                               action.isEmpty() ? QStringLiteral("Could not write") : action, m_strExportDbPath, code,
                               reason, rowLevel ? reason : QString());
}

void CorvanaSQLiteParser::CheckExportDatabaseFile()
{
    // A connection writes on into a file that was deleted under it, without an error.
    int moved = 0;
    if (!g_pExportDb || m_exportOutcome.Ended()
        || sqlite3_file_control(g_pExportDb, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || !moved)
        return;
    const int code = platform::MissingFileError();
    RecordExportFailure("CorvanaSQLiteParser::CheckExportDatabaseFile", __LINE__,
                        QStringLiteral("The file was moved or deleted while it was written"), true,
                        QStringLiteral("Could not write"), m_strExportDbPath, code, platform::ErrorText(code));
}

void CorvanaSQLiteParser::CloseExportConnection()
{
    if (!g_pExportDb)
        return;
    CheckExportDatabaseFile();
    PutTableTextsInPlace();
    ReleaseExportStatements(); // a statement left open would keep the file's lock past the close
    const int rc = sqlite3_close_v2(g_pExportDb);
    if (rc != SQLITE_OK)
        ExportSqliteFailed("CorvanaSQLiteParser::CloseExportConnection", __LINE__, "sqlite3_close_v2", rc, false);
    g_pExportDb = nullptr;
}
