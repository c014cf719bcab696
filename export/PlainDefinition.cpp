#include "export/PlainDefinition.h"

#include "export/SqlTokens.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct Edit {
    qsizetype start; // offsets into the text
    qsizetype end;
    QString replacement;
};

class Reader {
public:
    explicit Reader(const QString& sql) : m_sql(sql), m_t(SqlTokens::All(sql)) {}

    size_t Count() const { return m_t.size(); }
    QStringView At(size_t i) const { return i < m_t.size() ? m_t[i] : QStringView(); }
    bool Is(size_t i, const char* word) const { return IsWord(At(i), word); }
    qsizetype Start(size_t i) const { return m_t[i].constData() - m_sql.constData(); }
    qsizetype End(size_t i) const { return Start(i) + m_t[i].size(); }

    // The index after the parenthesised group that opens at i (i + 1 when none opens there).
    size_t AfterGroup(size_t i, size_t limit) const
    {
        if (At(i) != u"(")
            return std::min(i + 1, limit);
        int depth = 0;
        for (size_t k = i; k < limit; ++k) {
            if (m_t[k] == u"(")
                ++depth;
            else if (m_t[k] == u")" && --depth == 0)
                return k + 1;
        }
        return limit;
    }

private:
    const QString& m_sql;
    std::vector<QStringView> m_t;
};

bool StartsTableConstraint(QStringView t)
{
    for (const char* word : {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"})
        if (IsWord(t, word))
            return true;
    return false;
}

// The edits of one column definition, tokens [b, e): its name at b is kept.
void PlainColumn(const Reader& r, size_t b, size_t e, std::vector<Edit>& edits)
{
    size_t j = b + 1;
    size_t named = SIZE_MAX; // a CONSTRAINT name before the clause at j
    while (j < e) {
        if (r.At(j) == u"(") {
            j = r.AfterGroup(j, e);
            continue;
        }
        if (r.Is(j, "CONSTRAINT")) {
            named = j;
            j += 2;
            continue;
        }
        const size_t from = named != SIZE_MAX ? named : j;
        named = SIZE_MAX;
        size_t to = j; // one past the clause's last token, when the clause goes
        QString replacement;
        if (r.Is(j, "NOT") && r.Is(j + 1, "NULL")) {
            to = j + 2;
            if (r.Is(to, "ON") && r.Is(to + 1, "CONFLICT"))
                to += 3;
        } else if (r.Is(j, "CHECK")) {
            to = r.AfterGroup(j + 1, e);
        } else if (r.Is(j, "DEFAULT") && !(j > 0 && r.Is(j - 1, "SET"))) { // not ON DELETE SET DEFAULT
            to = j + 1;
            if (r.At(to) == u"(") {
                to = r.AfterGroup(to, e);
            } else {
                if (r.At(to) == u"-" || r.At(to) == u"+")
                    ++to;
                const bool blob = IsWord(r.At(to), "X") && IsString(r.At(to + 1)) && r.End(to) == r.Start(to + 1);
                to += blob ? 2 : 1;
            }
        } else if (r.Is(j, "GENERATED") || r.Is(j, "AS")) {
            to = j;
            if (r.Is(to, "GENERATED"))
                to += r.Is(to + 1, "ALWAYS") ? 2 : 1;
            if (r.Is(to, "AS"))
                to = r.AfterGroup(to + 1, e);
            if (r.Is(to, "STORED")) {
                ++to;
            } else {
                if (r.Is(to, "VIRTUAL"))
                    ++to;
                replacement = QStringLiteral("AS (NULL) VIRTUAL");
            }
        }
        to = std::min(to, e);
        if (to == j) {
            ++j; // a word that stays (a key, UNIQUE, COLLATE and its name, a reference, ...)
            continue;
        }
        // The blanks before the clause go with it.
        edits.push_back(Edit {r.End(from - 1), r.End(to - 1), replacement.isEmpty() ? replacement : QLatin1Char(' ') + replacement});
        j = to;
    }
}

} // namespace

PlainDefinition PlainTableDefinition(const QString& sql)
{
    const Reader r(sql);
    // CREATE [TEMP] TABLE [IF NOT EXISTS] [schema.]name (
    size_t i = 0;
    if (!r.Is(i++, "CREATE"))
        return {};
    if (r.Is(i, "TEMP") || r.Is(i, "TEMPORARY"))
        ++i;
    if (!r.Is(i++, "TABLE"))
        return {};
    if (r.Is(i, "IF") && r.Is(i + 1, "NOT") && r.Is(i + 2, "EXISTS"))
        i += 3;
    if (!IsIdentifier(r.At(i++)))
        return {};
    if (r.At(i) == u".") {
        if (!IsIdentifier(r.At(i + 1)))
            return {};
        i += 2;
    }
    if (r.At(i) != u"(")
        return {};
    const size_t open = i;
    const size_t close = r.AfterGroup(open, r.Count()) - 1;
    if (close <= open || r.At(close) != u")")
        return {};

    std::vector<Edit> edits;
    size_t b = open + 1;
    int depth = 0;
    for (size_t k = open + 1; k <= close; ++k) {
        const QStringView t = r.At(k);
        if (t == u"(") {
            ++depth;
            continue;
        }
        if (t == u")" && depth > 0) {
            --depth;
            continue;
        }
        if (depth > 0 || (t != u"," && k != close))
            continue;
        // One piece of the list: tokens [b, k).
        if (b < k) {
            if (IsBareWord(r.At(b)) && StartsTableConstraint(r.At(b))) {
                const size_t clause = r.Is(b, "CONSTRAINT") ? b + 2 : b;
                // A table CHECK goes with the comma before it (a list never starts with one).
                if (r.Is(clause, "CHECK") && b > open + 1)
                    edits.push_back(Edit {r.Start(b - 1), r.End(k - 1), QString()});
            } else {
                PlainColumn(r, b, k, edits);
            }
        }
        b = k + 1;
    }

    PlainDefinition plain;
    const qsizetype listStart = r.Start(open);
    const qsizetype listEnd = r.End(close);
    plain.fileList = sql.mid(listStart, listEnd - listStart);
    QString list = plain.fileList;
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& c) { return a.start > c.start; });
    for (const Edit& edit : edits)
        list.replace(edit.start - listStart, edit.end - edit.start, edit.replacement);
    plain.plainList = list;
    plain.sql = sql.left(listStart) + list + sql.mid(listEnd);
    return plain;
}
