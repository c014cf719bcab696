#include "export/TableNamer.h"

#include "export/TableDefinition.h"

#include <algorithm>

namespace {

// Letter case folded as the library folds it in names: ASCII letters only.
QString FoldedName(const QString& name)
{
    QString folded = name;
    for (QChar& c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return folded;
}

QString Runnable(const QString& stored)
{
    QString sql = stored;
    if (const qsizetype zero = sql.indexOf(QChar(0)); zero >= 0)
        sql.truncate(zero); // the library's own reading of the text ends there too
    sql.replace(QLatin1String("COLLATE UTF16"), QLatin1String("COLLATE BINARY"));
    sql.remove(QLatin1String("COLLATE UNICODE"));
    return sql;
}

// The name as the library reads it from a UTF-16 file: a surrogate that does not start a valid
// pair still takes the unit after it as its second half, so both become one code point; one at
// the very end has no UTF-8 form and becomes U+FFFD. So the table goes by the library's name.
QString AsTheLibraryReadsIt(const QString& name)
{
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!QChar::isSurrogate(c)) {
            out += QChar(c);
        } else if (i + 1 >= name.size()) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            const char16_t next = name[++i].unicode();
            const char32_t point = 0x10000 + (char32_t(c & 0x3FF) << 10) + (next & 0x3FF);
            out += QString::fromUcs4(&point, 1);
        }
    }
    return out;
}

} // namespace

TableNamer::TableNamer(CorvanaSQLiteParser& engine, const QStringList& tables) : m_engine(engine)
{
    for (const QString& entry : tables) {
        const CorvanaSQLiteParser::TableEntry fields = engine.ReadTableEntry(entry);
        m_stored.insert(FoldedName(fields.name));
        m_stored.insert(FoldedName(ReadTableDefinition(Runnable(fields.sql)).name));
    }
}

TableNamer::Plan TableNamer::PlanFor(const QString& entry)
{
    Plan plan;
    const CorvanaSQLiteParser::TableEntry fields = m_engine.ReadTableEntry(entry);
    plan.sql = Runnable(fields.sql);
    const RecoveredTable read = ReadTableDefinition(plan.sql);
    plan.name = read.name.isEmpty() ? fields.name : read.name;
    if (fields.sql.contains(QChar(0))) {
        plan.ownOnly = true;
        plan.why = QStringLiteral("its stored text is cut short by a zero character");
    }
    // The library makes its own tables itself, under their own names.
    if (plan.name.isEmpty() || plan.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        return plan;
    QString renamed;
    if (!QStringView(plan.name).isValidUtf16()) {
        plan.name = AsTheLibraryReadsIt(plan.name);
        renamed = QStringLiteral("its name holds a lone UTF-16 surrogate");
    }
    if (m_made.contains(FoldedName(plan.name)))
        renamed = QStringLiteral("a table of the same name is listed before it");
    if (!renamed.isEmpty()) {
        plan.name = FreeName(plan.name);
        plan.ownOnly = true;
        plan.why = renamed + QStringLiteral("; it is shown and exported as \"%1\" with its own rows").arg(plan.name);
    }
    return plan;
}

void TableNamer::Made(const Plan& plan, qsizetype entry, WorkingDatabase& working)
{
    m_made.insert(FoldedName(plan.name));
    working.AddSource(plan.name, WorkingDatabase::Source {entry, plan.ownOnly});
}

// The name itself when neither a table made so far nor any stored name takes it, else the first
// such name with "_2", "_3", ... after it.
QString TableNamer::FreeName(const QString& name)
{
    const auto free = [&](const QString& candidate) {
        const QString folded = FoldedName(candidate);
        return !m_made.contains(folded) && !m_stored.contains(folded);
    };
    if (free(name))
        return name;
    // Many tables of one name: each search goes on from where the last one for that name ended.
    qint64& n = m_nextSuffix[FoldedName(name)];
    for (n = std::max<qint64>(n, 2);; ++n)
        if (const QString candidate = name + QStringLiteral("_%1").arg(n); free(candidate))
            return candidate;
}
