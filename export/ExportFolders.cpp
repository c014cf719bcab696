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
        for (int counter = 1;; ++counter) {
            // Made now, or impossible to make (the writers then meet that at their first file).
            if (!platform::PathExists(candidate)
                && (platform::CreateNewFolder(candidate) || !platform::PathExists(candidate)))
                break;
            candidate = base + QStringLiteral("_%1").arg(counter);
        }
        platform::CreateNewFolder(platform::JoinPath(candidate, QStringLiteral("Media Files")));
        platform::CreateNewFolder(platform::JoinPath(candidate, QStringLiteral("Deleted")));
        m_strOutputFolder = candidate;
        m_exportFiles.Clear();
        m_exportTable = ExportTableFiles {};
        if (m_nExportType == EXPORT_SQLITE) {
            const QByteArray path = platform::JoinPath(candidate, fileName).toUtf8();
            CloseExportDatabase();
            g_pExportDb = OpenSQLiteDatabase(path.constData(), path.constData());
            // The file is our own and new: no other connection needs it while it is written, so
            // the lock is kept from the first row until the connection closes. Every row still
            // commits by itself. The row settings apply from the first table on (set before any
            // journal exists, a commit writes only the pages it changed).
            // Texts keep every byte, and every UTF-16 unit, when the new file has the encoding of
            // the one read (set before anything is written to it).
            ExecSQL(g_pExportDb, m_nTextEncoding == TEXTENC_UTF16LE ? "PRAGMA encoding = 'UTF-16le'"
                        : m_nTextEncoding == TEXTENC_UTF16BE       ? "PRAGMA encoding = 'UTF-16be'"
                                                                   : "PRAGMA encoding = 'UTF-8'");
            ExecSQL(g_pExportDb, "PRAGMA locking_mode = EXCLUSIVE");
            ExecSQL(g_pExportDb, "PRAGMA synchronous = OFF");
            ExecSQL(g_pExportDb, "PRAGMA journal_mode = MEMORY");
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
