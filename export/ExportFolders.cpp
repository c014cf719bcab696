// The dated export folder of each saved database, and the clean-up of the temporary folder.
#include "reader/CorvanaSQLiteParser.h"

#include "export/ExportDatabase.h"
#include "export/SqliteHelpers.h"
#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/DeepLog.h"
#include "platform/FileSystem.h"
#include "reader/TextConversions.h"

#include <sqlite3.h>

sqlite3* g_pExportDb = nullptr;

void CloseExportDatabase()
{
    PutTableTextsInPlace();
    ReleaseExportStatements();
    if (g_pExportDb) {
        sqlite3_close_v2(g_pExportDb);
        g_pExportDb = nullptr;
    }
}

void CorvanaSQLiteParser::SetOutputFolder(const QString& targetFolder, const QString& databaseFileName)
{
    m_strOutputFolder = targetFolder;
    CreateSavingFolder(databaseFileName);
}

void CorvanaSQLiteParser::CreateSavingFolder(const QString& databaseFileName)
{
    platform::Guarded("CorvanaSQLiteParser::CreateSavingFolder", __LINE__, [&] {
        m_strSavingDatabase = databaseFileName;
        const QString fileName = platform::SafePathComponent(databaseFileName);
        const QString prefix = QStringLiteral("Recovered ");
        const QString date = QLatin1Char(' ') + platform::FormatExportDate(platform::LocalNow());
        // The whole folder name, with room for a "_n" suffix, stays one component of at most 255 bytes.
        const qsizetype room = 255 - 8 - prefix.toUtf8().size() - date.toUtf8().size();
        const QString base =
            platform::JoinPath(m_strOutputFolder, prefix + platform::TruncateToUtf8Bytes(fileName, room) + date);
        // The folder is always made new by this save: a name that exists (folder, file or link),
        // or that another program takes between the test and the creation, is passed over.
        QString candidate = base;
        bool made = false;
        for (int counter = 1;; ++counter) {
            if (!platform::PathExists(candidate)) {
                made = platform::CreateNewFolder(candidate);
                if (made || !platform::PathExists(candidate))
                    break;
            }
            candidate = base + QStringLiteral("_%1").arg(counter);
        }
        m_strOutputFolder = candidate;
        m_exportFiles.Clear();
        m_exportTable = ExportTableFiles {};
        const QString action = QStringLiteral("Could not create the folder");
        if (!made) {
            ExportFileFailed("CorvanaSQLiteParser::CreateSavingFolder", __LINE__, action, candidate);
            return;
        }
        for (const char* sub : {"Media Files", "Deleted"}) {
            const QString folder = platform::JoinPath(candidate, QLatin1String(sub));
            if (!platform::CreateNewFolder(folder)) {
                ExportFileFailed("CorvanaSQLiteParser::CreateSavingFolder", __LINE__, action, folder);
                return;
            }
        }
        if (m_nExportType == EXPORT_SQLITE) {
            CloseExportConnection(); // the previous database's of the same save
            m_strExportDbPath = platform::JoinPath(candidate, fileName);
            const QByteArray path = m_strExportDbPath.toUtf8();
            QString reason;
            g_pExportDb = OpenSQLiteDatabase(path.constData(), path.constData(), &reason);
            if (!g_pExportDb) {
                // Logged by the open; without its database nothing of this save can be written.
                m_exportOutcome.SaveFailed(m_strSavingDatabase, QStringLiteral("Could not create"), m_strExportDbPath,
                                           reason);
                return;
            }
            // The file is our own and new: no other connection needs it while it is written, so
            // the lock is kept from the first row until the connection closes. Every row still
            // commits by itself. The row settings apply from the first table on (set before any
            // journal exists, a commit writes only the pages it changed).
            // Texts keep every byte, and every UTF-16 unit, when the new file has the encoding of
            // the one read (set before anything is written to it).
            const char* encoding = m_nTextEncoding == TEXTENC_UTF16LE ? "PRAGMA encoding = 'UTF-16le'"
                : m_nTextEncoding == TEXTENC_UTF16BE                  ? "PRAGMA encoding = 'UTF-16be'"
                                                                      : "PRAGMA encoding = 'UTF-8'";
            for (const char* pragma : {encoding, "PRAGMA locking_mode = EXCLUSIVE", "PRAGMA synchronous = OFF",
                                       "PRAGMA journal_mode = MEMORY"})
                if (!ExecSQL(g_pExportDb, pragma)
                    && ExportSqliteFailed("CorvanaSQLiteParser::CreateSavingFolder", __LINE__, pragma,
                                          sqlite3_extended_errcode(g_pExportDb), false))
                    return;
            // No statement of the export makes a value larger than the file could hold: a row's
            // record holds the file's bytes and at most the literal defaults of its schema text.
            BoundConnection(g_pExportDb, 2 * m_nFileSize + (qint64(1) << 20));
        }
    });
}

void CorvanaSQLiteParser::DeleteTempWorkFolder()
{
    const QString root = platform::PrivateTempRoot();
    if (!root.isEmpty())
        DeleteFolderTree(platform::JoinPath(root, QStringLiteral("MORVEXSQLITE")));
}

void CorvanaSQLiteParser::DeleteFolderTree(const QString& folder)
{
    platform::DeleteFolderTree(folder);
}
