// Tables whose recovered CREATE text the working database does not run still show with their
// rows: they are created from a definition of our own, learned without running that text.
#include "reader/CorvanaSQLiteParser.h"

#include "export/SqliteHelpers.h"
#include "export/TableDefinition.h"
#include "platform/DeepLog.h"

#include <QSet>

#include <sqlite3.h>

namespace {

// True when the working database already holds a table of that name (letter case ignored, as
// the library compares names). Only tables are made there; the library's schema lookup answers
// without a walk over its schema table.
bool NameTaken(sqlite3* db, const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    return sqlite3_table_column_metadata(db, "main", utf8.constData(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr)
        == SQLITE_OK;
}

QString Quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

bool CorvanaSQLiteParser::CreateStandInTable(WorkingDatabase& working, const QString& entry, const QString& sql,
                                             const QString& reason, const QString& name, bool widen)
{
    RecoveredTable read = ReadTableDefinition(sql);
    const TableEntry fields = ReadTableEntry(entry);
    bool rootRead = false;
    const qint32 root = fields.root.toInt(&rootRead);
    sqlite3* db = working.Connection();
    // Only a table's row with its root page stands for a table (not a view whose text merely
    // holds "CREATE TABLE", nor an entry whose fields cannot be told apart). The
    // library's own tables are made by the library (or not at all), and a name the working
    // database already holds cannot be made again.
    if (GetTableInf(entry, 0) != QLatin1String("table") || !rootRead || root < 1 || name.isEmpty()
        || name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) || NameTaken(db, name)) {
        LogSqlError(db, reason.toUtf8().constData());
        return false;
    }
    const QString refused =
        QStringLiteral("Table %1: the working database did not run its CREATE statement (%2); ").arg(Quoted(name), reason);
    const auto created = [&](const QString& definition, const QString& how) {
        QString why;
        if (ExecSingleCreateTable(db, definition, &why) != CreateTableResult::Ran)
            return why.isEmpty() ? QStringLiteral("not run") : why;
        working.AddStandIn(name, definition);
        WriteDeepLog("CorvanaSQLiteParser::CreateDBOpenFilde", __LINE__, refused + how);
        return QString();
    };

    qint32 values = -1; // the most values a record holds, counted once when needed
    const auto widest = [&] { return values < 0 ? (values = MaxRecordValues(root)) : values; };
    QString widened;
    if (widen && read.hasColumnList && !read.columns.empty()) {
        // The values past the columns the text names go to columns named by their position.
        qint32 inRecords = 0;
        QSet<QString> taken;
        for (const RecoveredColumn& c : read.columns) {
            taken.insert(c.name.toLower());
            inRecords += c.generated && !c.stored ? 0 : 1;
        }
        for (qint32 k = inRecords + 1; k <= widest(); ++k) {
            RecoveredColumn extra;
            extra.name = QStringLiteral("column%1").arg(k);
            for (int n = 2; taken.contains(extra.name.toLower()); ++n)
                extra.name = QStringLiteral("column%1_%2").arg(k).arg(n);
            taken.insert(extra.name.toLower());
            read.columns.push_back(extra);
        }
        if (values > inRecords)
            widened = QStringLiteral(", and columns named by position for the values its records hold past them");
    }
    QString why;
    if (read.hasColumnList && !read.columns.empty()) {
        const QString columns = ColumnsDefinition(read, name);
        why = created(columns, QStringLiteral("its columns are those of its column list, without the clauses the "
                                              "working database cannot run") + widened + QLatin1Char('.'));
        if (why.isEmpty())
            return true;
        const QString names = NamesDefinition(read, name);
        if (names != columns) {
            why = created(names, QStringLiteral("its columns are its column names alone") + widened + QLatin1Char('.'));
            if (why.isEmpty())
                return true;
        }
    }
    const QString positional = PositionalDefinition(name, widest());
    why = created(positional, QStringLiteral("its columns are named by position, as many as its records hold values."));
    if (!why.isEmpty())
        WriteDeepLog("CorvanaSQLiteParser::CreateDBOpenFilde", __LINE__,
                     refused + QStringLiteral("no definition of its columns could be run either (%1).").arg(why));
    return why.isEmpty();
}

QString CorvanaSQLiteParser::StandInDefinition(const QString& table) const
{
    const auto working = m_pSchemaDbMap->find(m_strCurrentDbKey);
    return working == m_pSchemaDbMap->end() ? QString() : working->second->StandInDefinition(table);
}
