/*
 * Reads a CREATE TABLE text token by token, never running it, and builds replacement definitions
 * from what it read. ReadTableDefinition walks the head of the statement, cuts the column list at
 * its top-level commas and gives each piece to a Piece cursor. Piece hands out tokens, skips words
 * and passes over parenthesised groups. ReadColumn or ReadTableConstraint then fills a
 * RecoveredTable from the piece. The definition builders write SQL from that table alone, with
 * each name double-quoted.
 */
#include "export/TableDefinition.h"

#include "export/SqlTokens.h"

#include <algorithm>

namespace {

using Tokens = std::vector<QStringView>;

constexpr int kMostColumns = 2000; // the library's default column limit

// Words that begin a column constraint: a type name ends before them.
bool StartsConstraint(QStringView t)
{
    for (const char* word : {"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT", "COLLATE",
                             "REFERENCES", "GENERATED", "AS"})
        if (IsWord(t, word))
            return true;
    return false;
}

bool IsQuotedName(QStringView t)
{
    // Only the first character is checked. A single-quoted token is a string, not a name, so it
    // ends a type.
    return !t.isEmpty() && (t[0] == u'"' || t[0] == u'`' || t[0] == u'[');
}

// Reads the cursor's tokens of one column definition or table constraint.
class Piece {
public:
    // Holds a reference, so the token vector must outlive the Piece.
    explicit Piece(const Tokens& tokens) : m_t(tokens) {}

    bool AtEnd() const { return m_i >= m_t.size(); }
    // Past the end it yields an empty view, so a look ahead near the end matches no word and no
    // parenthesis.
    QStringView Get(size_t ahead = 0) const { return m_i + ahead < m_t.size() ? m_t[m_i + ahead] : QStringView(); }
    // Clamped at the end, so Skip(3) on a short piece cannot overrun.
    void Skip(size_t n = 1) { m_i = std::min(m_t.size(), m_i + n); }
    bool Take(const char* word)
    {
        if (!IsWord(Get(), word))
            return false;
        Skip();
        return true;
    }
    // The tokens inside a parenthesised group, which is passed over (or one token, when no
    // group starts here).
    Tokens Group()
    {
        Tokens inside;
        if (Get() != u"(") {
            // With no group, the one token is still passed over; this is what keeps ReadColumn's
            // catch-all branch moving forward.
            Skip();
            return inside;
        }
        int depth = 0;
        while (!AtEnd()) {
            const QStringView t = Get();
            Skip();
            // For "( a ( b ) )", the first "(" takes depth to 1 and is dropped, the inner pair is
            // kept and the last ")" ends the loop, giving "a ( b )". An unclosed group runs to the
            // end of the piece.
            if (t == u"(" && depth++ == 0)
                continue;
            if (t == u")" && --depth == 0)
                break;
            inside.push_back(t);
        }
        return inside;
    }
    void SkipGroup() { Group(); }
    void SkipConflictClause()
    {
        if (IsWord(Get(), "ON") && IsWord(Get(1), "CONFLICT"))
            Skip(3);
    }

private:
    const Tokens& m_t;
    size_t m_i = 0;
};

// A literal, as SQL text of our own, or empty: a string, a number with its sign, NULL, TRUE,
// FALSE, a current time keyword or a BLOB literal.
QString Literal(const Tokens& t)
{
    if (t.size() == 1) {
        if (IsString(t[0]) || IsNumber(t[0]))
            return t[0].toString();
        for (const char* word : {"NULL", "TRUE", "FALSE", "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP"})
            if (IsWord(t[0], word))
                return t[0].toString();
        return {};
    }
    if (t.size() == 2 && (t[0] == u"-" || t[0] == u"+") && IsNumber(t[1]))
        return t[0].toString() + t[1].toString();
    // The BLOB form is accepted only with an even count of hex digits, so X'0A1' is dropped. The
    // mid call strips the string's quotes.
    if (t.size() == 2 && IsWord(t[0], "X") && IsString(t[1])) {
        const QStringView hex = t[1].mid(1, t[1].size() - 2);
        const bool allHex = std::all_of(hex.begin(), hex.end(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        });
        if (allHex && hex.size() % 2 == 0)
            return QLatin1Char('X') + t[1].toString();
    }
    return {};
}

// DEFAULT's term: a literal, or a literal in parentheses; anything else is dropped.
QString DefaultTerm(Piece& p)
{
    if (p.Get() == u"(") {
        // "(0)" stays "(0)". "(1+2)" is not a literal, so the default is dropped, but its group is
        // still consumed.
        const QString inner = Literal(p.Group());
        return inner.isEmpty() ? QString() : QLatin1Char('(') + inner + QLatin1Char(')');
    }
    Tokens term {p.Get()};
    p.Skip();
    // A sign and its number; X and its string (the tokens of a BLOB literal).
    if (((term[0] == u"-" || term[0] == u"+") && IsNumber(p.Get())) || (IsWord(term[0], "X") && IsString(p.Get()))) {
        term.push_back(p.Get());
        p.Skip();
    }
    // For "DEFAULT abs(-1)", only "abs" is taken and yields no literal; the "(" left behind is
    // passed over by ReadColumn's catch-all branch.
    return Literal(term);
}

void SkipForeignKeyClause(Piece& p)
{
    p.Skip(); // the table
    if (p.Get() == u"(")
        p.SkipGroup();
    for (;;) {
        // "ON DELETE SET NULL" takes SET and then skips NULL. "ON UPDATE NO ACTION" takes NO and
        // then skips ACTION. "ON DELETE CASCADE" skips CASCADE alone.
        if (p.Take("ON")) {
            p.Skip(); // DELETE or UPDATE
            if (!p.Take("SET"))
                p.Take("NO");
            p.Skip(); // NULL, DEFAULT, ACTION, CASCADE or RESTRICT
        } else if (p.Take("MATCH")) {
            p.Skip();
        } else if (IsWord(p.Get(), "NOT") && IsWord(p.Get(1), "DEFERRABLE")) {
            p.Skip(2);
            if (p.Take("INITIALLY"))
                p.Skip();
        } else if (p.Take("DEFERRABLE")) {
            if (p.Take("INITIALLY"))
                p.Skip();
        } else {
            // The first token of no known clause is left for ReadColumn's loop.
            return;
        }
    }
}

// The declared type: its words, then the size in parentheses when it holds only numbers.
QString TypeOf(Piece& p)
{
    QStringList words;
    while (!p.AtEnd() && ((IsBareWord(p.Get()) && !StartsConstraint(p.Get())) || IsQuotedName(p.Get()))) {
        // Quoted type words are rewritten double-quoted; bare words are kept as written.
        words.append(IsBareWord(p.Get()) ? p.Get().toString() : DoubleQuoted(Dequoted(p.Get())));
        p.Skip();
    }
    if (words.isEmpty())
        return {};
    QString type = words.join(QLatin1Char(' '));
    if (p.Get() == u"(") {
        QString size;
        bool plain = true;
        for (QStringView t : p.Group()) {
            // "DECIMAL(10, 2)" becomes "DECIMAL(10,2)". A size holding anything else is consumed
            // but left out of the type.
            plain = plain && (IsNumber(t) || t == u"," || t == u"-" || t == u"+");
            size += t;
        }
        if (plain && !size.isEmpty())
            type += QLatin1Char('(') + size + QLatin1Char(')');
    }
    return type;
}

void ReadColumn(Piece& p, RecoveredTable& table)
{
    RecoveredColumn column;
    // The first token is the column name, taken with its quotes removed.
    column.name = Dequoted(p.Get());
    p.Skip();
    column.type = TypeOf(p);
    while (!p.AtEnd()) {
        if (p.Take("CONSTRAINT")) {
            // Passes over only the constraint's name; the clause it names is read on the next turn
            // of the loop.
            p.Skip();
        } else if (p.Take("PRIMARY")) {
            p.Take("KEY");
            column.primaryKey = QStringLiteral("PRIMARY KEY");
            if (IsWord(p.Get(), "ASC") || IsWord(p.Get(), "DESC")) {
                column.primaryKey += QLatin1Char(' ') + p.Get().toString().toUpper();
                p.Skip();
            }
            p.SkipConflictClause();
            // An AUTOINCREMENT already seen is kept even when this PRIMARY clause has none.
            column.autoIncrement = p.Take("AUTOINCREMENT") || column.autoIncrement;
        } else if (IsWord(p.Get(), "NOT") && IsWord(p.Get(1), "NULL")) {
            p.Skip(2);
            column.notNull = true;
            p.SkipConflictClause();
        } else if (p.Take("NULL") || p.Take("UNIQUE")) {
            p.SkipConflictClause();
        } else if (p.Take("CHECK")) {
            p.SkipGroup();
        } else if (p.Take("DEFAULT")) {
            column.defaultValue = DefaultTerm(p);
        } else if (p.Take("COLLATE")) {
            // The collation name is dropped and never reaches a definition.
            p.Skip();
        } else if (p.Take("REFERENCES")) {
            SkipForeignKeyClause(p);
        } else if (p.Take("GENERATED")) {
            // Only ALWAYS is taken here; the AS that follows marks the column as generated on the
            // next turn.
            p.Take("ALWAYS");
        } else if (p.Take("AS")) {
            p.SkipGroup();
            column.generated = true;
            // Without STORED, the column counts as VIRTUAL and stays out of the records.
            column.stored = p.Take("STORED");
            p.Take("VIRTUAL");
        } else {
            p.SkipGroup();
        }
    }
    table.columns.push_back(std::move(column));
}

void ReadTableConstraint(Piece& p, RecoveredTable& table)
{
    if (p.Take("CONSTRAINT"))
        p.Skip();
    // These Take calls run in order, so a UNIQUE, CHECK or FOREIGN KEY piece stops at the first
    // failed one and adds nothing.
    if (!p.Take("PRIMARY") || !p.Take("KEY") || p.Get() != u"(")
        return; // UNIQUE, CHECK and FOREIGN KEY say nothing of the columns
    // Each key column a plain name, perhaps with a collation and an order; AUTOINCREMENT may follow.
    QStringList names;
    bool plain = true;
    Tokens current;
    Tokens inside = p.Group();
    // A closing comma flushes the last key column through the same path as the others.
    inside.push_back(u",");
    for (QStringView t : inside) {
        if (t != u",") {
            current.push_back(t);
            continue;
        }
        Piece key(current);
        // A key column that is not a plain name leaves plain false, so the table keeps no primary
        // key at all.
        if (!IsIdentifier(key.Get())) {
            plain = false;
        } else {
            names.append(Dequoted(key.Get()));
            key.Skip();
            if (key.Take("COLLATE"))
                key.Skip();
            if (!key.Take("ASC"))
                key.Take("DESC");
            if (key.Take("AUTOINCREMENT"))
                table.primaryKeyAutoIncrement = true;
            // Any token left over, as in "a + 1", marks the key as not plain.
            plain = plain && key.AtEnd();
        }
        current.clear();
    }
    // "PRIMARY KEY(a, b DESC)" gives the names a and b; the order words are not kept.
    if (plain && !names.isEmpty())
        table.primaryKey = names;
}

bool IsTableConstraint(QStringView t)
{
    for (const char* word : {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"})
        if (IsWord(t, word))
            return true;
    return false;
}

QString Head(const QString& name)
{
    return QStringLiteral("CREATE TABLE ") + DoubleQuoted(name) + QLatin1Char('(');
}

// A VIRTUAL generated column: in no record, so it stays generated (as NULL).
QString VirtualPart(const RecoveredColumn& c)
{
    return c.generated && !c.stored ? QStringLiteral(" AS (NULL) VIRTUAL") : QString();
}

} // namespace

RecoveredTable ReadTableDefinition(const QString& sql)
{
    RecoveredTable table;
    SqlTokens tokens(sql);
    // Each early return leaves the name empty and hasColumnList false.
    if (!IsWord(tokens.Next(), "CREATE"))
        return table;
    QStringView t = tokens.Next();
    if (IsWord(t, "TEMP") || IsWord(t, "TEMPORARY"))
        t = tokens.Next();
    if (!IsWord(t, "TABLE"))
        return table;
    t = tokens.Next();
    // NOT is checked with Peek, so a table named IF is still read as a name.
    if (IsWord(t, "IF") && IsWord(tokens.Peek(), "NOT")) {
        tokens.Next();
        tokens.Next(); // EXISTS
        t = tokens.Next();
    }
    if (!IsIdentifier(t))
        return table;
    table.name = Dequoted(t);
    t = tokens.Next();
    // For "main.t" the schema is dropped and the name is t.
    if (t == u".") {
        t = tokens.Next();
        if (!IsIdentifier(t)) {
            table.name.clear();
            return table;
        }
        table.name = Dequoted(t);
        t = tokens.Next();
    }
    if (t != u"(")
        return table; // AS SELECT, or no list at all

    // The column list, cut at its top-level commas, up to its closing parenthesis.
    std::vector<Tokens> pieces(1);
    // Depth starts at 1 because the list's "(" is already consumed. Commas nested deeper stay
    // inside their piece, so "(a INT, b DECIMAL(10,2), PRIMARY KEY(a))" gives three pieces. An
    // empty token ends the loop, so an unclosed list is still read.
    int depth = 1;
    for (t = tokens.Next(); !t.isEmpty(); t = tokens.Next()) {
        if (t == u"(") {
            ++depth;
        } else if (t == u")" && --depth == 0) {
            break;
        } else if (t == u"," && depth == 1) {
            pieces.emplace_back();
            continue;
        }
        pieces.back().push_back(t);
    }
    table.hasColumnList = true;
    for (const Tokens& tokensOfPiece : pieces) {
        Piece p(tokensOfPiece);
        // Only a bare word can start a table constraint, so a quoted "primary" is read as a
        // column. A piece that starts with neither, such as the empty piece after a trailing
        // comma, is ignored.
        if (IsBareWord(p.Get()) && IsTableConstraint(p.Get()))
            ReadTableConstraint(p, table);
        else if (IsIdentifier(p.Get()))
            ReadColumn(p, table);
    }
    // Table options after the list.
    for (t = tokens.Next(); !t.isEmpty(); t = tokens.Next()) {
        if (IsWord(t, "WITHOUT") && IsWord(tokens.Peek(), "ROWID")) {
            tokens.Next();
            table.withoutRowid = true;
        } else if (IsWord(t, "STRICT")) {
            table.strict = true;
        } else if (t != u",") {
            // Options may be separated by commas; the first other token, such as ";", ends the
            // reading.
            break;
        }
    }
    return table;
}

QString ColumnsDefinition(const RecoveredTable& table, const QString& name)
{
    QStringList parts;
    for (const RecoveredColumn& c : table.columns) {
        QString part = DoubleQuoted(c.name);
        if (!c.type.isEmpty())
            part += QLatin1Char(' ') + c.type;
        // A generated column keeps only its name, its type and, when VIRTUAL, a NULL expression. A
        // STORED one thus becomes a plain column without key, NOT NULL or default.
        if (c.generated) {
            parts.append(part + VirtualPart(c));
            continue;
        }
        if (!c.primaryKey.isEmpty())
            part += QLatin1Char(' ') + c.primaryKey + (c.autoIncrement ? QStringLiteral(" AUTOINCREMENT") : QString());
        if (c.notNull)
            part += QStringLiteral(" NOT NULL");
        if (!c.defaultValue.isEmpty())
            part += QStringLiteral(" DEFAULT ") + c.defaultValue;
        parts.append(part);
    }
    if (!table.primaryKey.isEmpty()) {
        QStringList keys;
        for (const QString& key : table.primaryKey)
            keys.append(DoubleQuoted(key));
        parts.append(QStringLiteral("PRIMARY KEY(") + keys.join(QStringLiteral(", "))
                     + (table.primaryKeyAutoIncrement ? QStringLiteral(" AUTOINCREMENT") : QString())
                     + QLatin1Char(')'));
    }
    QStringList options;
    if (table.withoutRowid)
        options.append(QStringLiteral("WITHOUT ROWID"));
    if (table.strict)
        options.append(QStringLiteral("STRICT"));
    // Gives, for example, CREATE TABLE "t"("a" INTEGER PRIMARY KEY, "b" TEXT NOT NULL DEFAULT 'x')
    // WITHOUT ROWID, STRICT.
    return Head(name) + parts.join(QStringLiteral(", ")) + QLatin1Char(')')
        + (options.isEmpty() ? QString() : QLatin1Char(' ') + options.join(QStringLiteral(", ")));
}

QString NamesDefinition(const RecoveredTable& table, const QString& name)
{
    QStringList parts;
    for (const RecoveredColumn& c : table.columns)
        parts.append(DoubleQuoted(c.name) + VirtualPart(c));
    return Head(name) + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString PositionalDefinition(const QString& name, int count)
{
    QStringList parts;
    // A count of 0 or less still gives one column, "column1". A count of 5000 stops at
    // "column2000".
    for (int c = 1; c <= std::clamp(count, 1, kMostColumns); ++c)
        parts.append(QStringLiteral("\"column%1\"").arg(c));
    return Head(name) + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}
