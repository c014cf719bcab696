// The pieces of a schema entry ("type,name,tbl_name,rootpage,sql"), cut at its commas.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"

#include <algorithm>

namespace {

// The CREATE statement of the first entry of a list whose name equals name, as the file holds it
// up to a zero character, where the library's reading of it ends too.
QString OriginalDefinition(CorvanaSQLiteParser& engine, SchemaNameIndex& names, const SchemaList& list,
                           const QString& name)
{
    // Entries are matched on field 2 as GetTableNameIndex counts, starting from 1, which is the
    // object's name in "type,name,tbl_name,rootpage,sql".
    const qsizetype index =
        names.Find(list, name, [&](const QString& entry) { return engine.GetTableNameIndex(entry, 2); });
    if (index < 0)
        return {};
    // Field 5 is everything after the fourth comma, so commas inside the statement stay.
    // "index,i,t,3,CREATE INDEX i ON t(a,b)" gives "CREATE INDEX i ON t(a,b)".
    QString text = engine.GetTableNameIndex(list->at(index), 5);
    if (const qsizetype zero = text.indexOf(QChar(0)); zero >= 0)
        text.truncate(zero);
    return text;
}

// The same with "\n" made "\r\n", for display.
QString LookUpDefinition(CorvanaSQLiteParser& engine, SchemaNameIndex& names, const SchemaList& list,
                         const QString& name)
{
    QString text = OriginalDefinition(engine, names, list, name);
    // Every "\n" becomes "\r\n". Export goes through OriginalDefinition and does not get this
    // change.
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

} // namespace

QString CorvanaSQLiteParser::GetTableInf(const QString& entry, int n)
{
    QString result;
    platform::Guarded("CorvanaSQLiteParser::GetTableInf", __LINE__, [&] {
        QStringView rest = entry;
        // n counts from 0, and each pass takes the text before the next comma. For
        // "table,t,t,2,CREATE TABLE t(x)", n = 2 gives "t" and n = 3 gives "2". A field with no
        // comma after it, such as the last one, clears the result instead.
        for (int i = 0; i <= n; ++i) {
            const qsizetype comma = rest.indexOf(QLatin1Char(','));
            if (comma < 0) {
                result.clear();
            } else {
                result = rest.left(comma).toString();
                rest = rest.mid(comma + 1);
            }
        }
    });
    return result;
}

QString CorvanaSQLiteParser::CreateTable(const QString& entry, int n)
{
    QString result;
    platform::Guarded("CorvanaSQLiteParser::CreateTable", __LINE__, [&] {
        QStringView rest = entry;
        // Each pass keeps all of the remaining text and then steps past one comma. n = 4 therefore
        // returns everything after the fourth comma. With fewer commas, the result is whatever
        // follows the last comma.
        for (int i = 0; i <= n; ++i) {
            result = rest.toString();
            const qsizetype comma = rest.indexOf(QLatin1Char(','));
            if (comma >= 0)
                rest = rest.mid(comma + 1);
        }
    });
    return result;
}

QString CorvanaSQLiteParser::GetTableNameIndex(const QString& entry, int n)
{
    QString result;
    platform::Guarded("CorvanaSQLiteParser::GetTableNameIndex", __LINE__, [&] {
        QStringView rest = entry;
        int count = 1;
        // n counts from 1. When n is 5, the rest of the entry is returned as soon as the fifth
        // field is reached, commas included. Any other n returns just that one field, and n below
        // 1 returns empty.
        for (qsizetype comma = rest.indexOf(QLatin1Char(',')); comma >= 0; comma = rest.indexOf(QLatin1Char(','))) {
            if (count == 5 && n == 5) {
                result = rest.toString();
                return;
            }
            if (count == n) {
                result = rest.left(comma).toString();
                return;
            }
            rest = rest.mid(comma + 1);
            ++count;
        }
        if (count == n)
            result = rest.toString();
    });
    return result;
}

CorvanaSQLiteParser::TableEntry CorvanaSQLiteParser::ReadTableEntry(const QString& entry)
{
    TableEntry result;
    platform::Guarded("CorvanaSQLiteParser::ReadTableEntry", __LINE__, [&] {
        // "table,<name>,<name>,<root>,<sql>", the name holding k commas, for the smallest k that fits.
        const QStringList fields = entry.split(QLatin1Char(','));
        // Tests whether the name has k commas in it. In that case the name spans fields 1 to k+1
        // and tbl_name spans k+2 to 2k+2; the two must be equal, the root at 2k+3 must be all
        // digits, and the SQL must begin at 2k+4. For "table,a,b,a,b,5,CREATE TABLE "a,b"(x)", k =
        // 0 fails because the root would be "a". k = 1 fits and gives the name "a,b".
        const auto fits = [&](qsizetype k) {
            const QString& root = fields[2 * k + 3];
            if (root.isEmpty() || !std::all_of(root.begin(), root.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })
                || !fields[2 * k + 4].trimmed().startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive))
                return false;
            for (qsizetype i = 1; i <= k + 1; ++i)
                if (fields[i] != fields[i + k + 1])
                    return false;
            return true;
        };
        const auto join = [&](qsizetype from, qsizetype count) { return fields.mid(from, count).join(QLatin1Char(',')); };
        if (!fields.isEmpty() && fields[0] == QLatin1String("table")) {
            // The loop condition keeps index 2k+4 inside the list. The smallest k that fits wins.
            for (qsizetype k = 0; 2 * k + 4 < fields.size(); ++k) {
                if (fits(k)) {
                    result = {join(1, k + 1), fields[2 * k + 3], join(2 * k + 4, fields.size())};
                    return;
                }
            }
        }
        // This is the fallback when the entry is not a table or no split fits: the third field,
        // the fourth field, and everything after the fourth comma.
        result = {GetTableInf(entry, 2), GetTableInf(entry, 3), CreateTable(entry, 4)};
    });
    return result;
}

qsizetype CorvanaSQLiteParser::TableEntryIndex(const QString& name)
{
    qsizetype index = -1;
    platform::Guarded("CorvanaSQLiteParser::TableEntryIndex", __LINE__, [&] {
        const QStringList& list = *m_pTableSqlList;
        const WorkingDatabase::Source source = TableSource(name);
        // The working database's own record of the entry is used when it points inside the list.
        // Otherwise the search is by name.
        if (source.entry >= 0 && source.entry < list.size()) {
            index = source.entry;
            return;
        }
        // Tables the library makes itself (sqlite_sequence, the statistics tables) are found by
        // their stored names.
        index = m_tableNames.Find(m_pTableSqlList, name,
                                  [&](const QString& entry) { return ReadTableEntry(entry).name; });
    });
    return index;
}

WorkingDatabase::Source CorvanaSQLiteParser::TableSource(const QString& name) const
{
    const auto working = m_pSchemaDbMap->find(m_strCurrentDbKey);
    // With no working database under the current key, the default Source is returned.
    return working == m_pSchemaDbMap->end() ? WorkingDatabase::Source {} : working->second->SourceOf(name);
}

QString CorvanaSQLiteParser::ColumnBracket(const QString& name)
{
    QString result = name;
    platform::Guarded("CorvanaSQLiteParser::ColumnBracket", __LINE__, [&] {
        // The opening and closing brackets are removed independently, so "[a" gives "a" and "a]"
        // gives "a".
        if (result.startsWith(QLatin1Char('[')))
            result.remove(0, 1);
        if (result.endsWith(QLatin1Char(']')))
            result.chop(1);
    });
    return result;
}

QString CorvanaSQLiteParser::GetSQLiteIndex(const QString& name)
{
    QString result;
    platform::Guarded("CorvanaSQLiteParser::GetSQLiteIndex", __LINE__,
                      [&] { result = LookUpDefinition(*this, m_indexNames, m_pIndexList, name); });
    return result;
}

QString CorvanaSQLiteParser::GetSQLiteView(const QString& name)
{
    QString result;
    platform::Guarded("CorvanaSQLiteParser::GetSQLiteView", __LINE__,
                      [&] { result = LookUpDefinition(*this, m_viewNames, m_pViewList, name); });
    return result;
}

QString CorvanaSQLiteParser::GetTriggerInfo(const QString& name)
{
    QString result;
    platform::Guarded("CorvanaSQLiteParser::GetTriggerInfo", __LINE__,
                      [&] { result = LookUpDefinition(*this, m_triggerNames, m_pTriggerList, name); });
    return result;
}

QString CorvanaSQLiteParser::GetDefinitionForExport(ObjectKind kind, const QString& name)
{
    QString result;
    platform::Guarded("CorvanaSQLiteParser::GetDefinitionForExport", __LINE__, [&] {
        // Only views, indexes and triggers are looked up. Any other kind returns empty text.
        // Unlike the Get... lookups, the newlines are left as the file holds them.
        if (kind == OBJKIND_VIEW)
            result = OriginalDefinition(*this, m_viewNames, m_pViewList, name);
        else if (kind == OBJKIND_INDEX)
            result = OriginalDefinition(*this, m_indexNames, m_pIndexList, name);
        else if (kind == OBJKIND_TRIGGER)
            result = OriginalDefinition(*this, m_triggerNames, m_pTriggerList, name);
    });
    return result;
}
