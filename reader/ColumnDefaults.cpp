// What a short record holds in the columns it does not reach: a row written before ALTER TABLE
// ... ADD COLUMN has fewer values than the table has columns, and the library returns each
// missing column's DEFAULT with the column's affinity applied. The library takes only a literal
// DEFAULT (NULL, TRUE, FALSE, a signed number, a 'string', an X'blob'); for any other expression
// (a function, CURRENT_TIMESTAMP, arithmetic) it reads NULL, and so do we. Nothing of the file runs.
#include "reader/CorvanaSQLiteParser.h"

#include "export/SqlTokens.h"
#include "reader/RecordDecoder.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

using Affinity = ColumnAffinity;

// A number as the library reads one: optional sign, digits with an optional point, an optional
// exponent, nothing else; with hex, also 0x and up to 16 hex digits (SQL text). An integer written
// without point or exponent stays one when it fits 64 bits.
bool ParseNumber(QStringView text, bool hex, ITEM& out)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    const QByteArray ascii = text.toLatin1();
    if (ascii.isEmpty() || text.size() != ascii.size())
        return false;
    if (hex && ascii.size() > 2 && ascii[0] == '0' && (ascii[1] == 'x' || ascii[1] == 'X')) {
        quint64 v = 0;
        const char* end = ascii.constData() + ascii.size();
        const auto res = std::from_chars(ascii.constData() + 2, end, v, 16);
        if (res.ec != std::errc() || res.ptr != end)
            return false;
        out.eType = StoredType::Integer;
        out.nInteger = negative ? qint64(0 - v) : qint64(v);
        return true;
    }
    // The shape first: from_chars alone would accept "inf", "nan" and hex floats.
    qsizetype i = 0;
    qsizetype digits = 0;
    auto isDigit = [&](qsizetype k) { return k < ascii.size() && ascii[k] >= '0' && ascii[k] <= '9'; };
    for (; isDigit(i); ++i)
        ++digits;
    bool integer = true;
    if (i < ascii.size() && ascii[i] == '.') {
        integer = false;
        for (++i; isDigit(i); ++i)
            ++digits;
    }
    if (digits == 0)
        return false;
    if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E')) {
        integer = false;
        ++i;
        if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-'))
            ++i;
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            ++i;
    }
    if (i != ascii.size())
        return false;
    const char* begin = ascii.constData();
    const char* end = begin + ascii.size();
    if (integer) {
        quint64 v = 0;
        const auto res = std::from_chars(begin, end, v);
        const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
        if (res.ec == std::errc() && v <= limit) {
            out.eType = StoredType::Integer;
            out.nInteger = negative ? qint64(0 - v) : qint64(v);
            return true;
        }
    }
    double d = 0;
    const auto res = std::from_chars(begin, end, d); // too large an integer becomes a real
    if (res.ec == std::errc::result_out_of_range) // beyond a double: infinite, or below it: zero
        d = ascii.contains("e-") || ascii.contains("E-") ? 0.0 : std::numeric_limits<double>::infinity();
    else if (res.ec != std::errc())
        return false;
    out.eType = StoredType::Real;
    out.dReal = negative ? -d : d;
    return true;
}

// An integral real within the 64-bit range becomes that integer.
void IntegerIfExact(ITEM& value)
{
    const double d = value.dReal;
    if (d > -9223372036854775808.0 && d < 9223372036854775808.0 && d == std::trunc(d)) {
        value.eType = StoredType::Integer;
        value.nInteger = qint64(d);
    }
}

// A real as the library writes one as text ("%!.15g"): 15 significant digits, and a point in
// every finite number ("5.0", "1.0e+20").
QString RealText(double d)
{
    QString text = QString::number(d, 'g', 15);
    if (!std::isfinite(d) || text.contains(QLatin1Char('.')))
        return text;
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    return e < 0 ? text + QLatin1String(".0") : text.insert(e, QLatin1String(".0"));
}

void ApplyAffinity(ITEM& value, Affinity affinity)
{
    if (affinity == Affinity::Blob || value.eType == StoredType::Null || value.eType == StoredType::Blob)
        return;
    if (affinity == Affinity::Text) {
        if (value.eType == StoredType::Integer)
            value.strText = QString::number(value.nInteger);
        else if (value.eType == StoredType::Real)
            value.strText = RealText(value.dReal);
        value.eType = StoredType::Text;
        return;
    }
    if (value.eType == StoredType::Text) {
        // A text that is a number, blanks around it allowed, becomes that number.
        ITEM number;
        if (ParseNumber(TrimCSpace(value.strText), false, number))
            value = number;
    }
    if (value.eType == StoredType::Real)
        IntegerIfExact(value);
    if (affinity == Affinity::Real && value.eType == StoredType::Integer) {
        value.eType = StoredType::Real;
        value.dReal = double(value.nInteger);
    }
}

// A text made a number as the library's unary minus does: the number its longest numeric prefix
// gives (0 when none), an integer when the number is one.
void Numerify(ITEM& value)
{
    if (value.eType == StoredType::Integer || value.eType == StoredType::Real || value.eType == StoredType::Null)
        return;
    const QString text = value.eType == StoredType::Text ? value.strText : QString::fromLatin1(value.baExact);
    const QString rest = TrimCSpace(text);
    // The longest prefix shaped like a number, then shorter ones only while it does not read.
    const auto digit = [&](qsizetype k) { return k < rest.size() && rest[k] >= u'0' && rest[k] <= u'9'; };
    qsizetype shaped = 0;
    if (shaped < rest.size() && (rest[shaped] == u'+' || rest[shaped] == u'-'))
        ++shaped;
    while (digit(shaped))
        ++shaped;
    if (shaped < rest.size() && rest[shaped] == u'.')
        for (++shaped; digit(shaped); ++shaped) {
        }
    if (shaped < rest.size() && (rest[shaped] == u'e' || rest[shaped] == u'E')) {
        qsizetype e = shaped + 1;
        if (e < rest.size() && (rest[e] == u'+' || rest[e] == u'-'))
            ++e;
        if (digit(e)) {
            while (digit(e))
                ++e;
            shaped = e;
        }
    }
    ITEM number;
    number.eType = StoredType::Integer;
    for (qsizetype n = shaped; n > 0; --n)
        if (ParseNumber(rest.left(n), false, number))
            break;
    if (number.eType == StoredType::Real)
        IntegerIfExact(number);
    value = number;
}

// CAST's conversion of a value to an affinity, as the library makes it.
void Cast(ITEM& value, Affinity affinity)
{
    if (value.eType == StoredType::Null)
        return;
    const auto text = [&] { return value.eType == StoredType::Blob ? QString::fromUtf8(value.baExact) : value.strText; };
    switch (affinity) {
    case Affinity::Text:
        if (value.eType == StoredType::Blob) {
            value.strText = text();
            value.eType = StoredType::Text;
        }
        ApplyAffinity(value, Affinity::Text);
        break;
    case Affinity::Blob:
        if (value.eType != StoredType::Blob) {
            ApplyAffinity(value, Affinity::Text);
            value.baExact = value.strText.toUtf8();
            value.eType = StoredType::Blob;
        }
        break;
    case Affinity::Integer: {
        qint64 n = value.nInteger;
        if (value.eType == StoredType::Real) {
            const double d = value.dReal;
            n = d >= 9223372036854775807.0 ? std::numeric_limits<qint64>::max()
                : d <= -9223372036854775808.0 ? std::numeric_limits<qint64>::min()
                                              : qint64(d);
        } else if (value.eType != StoredType::Integer) {
            // The leading integer of the text, saturated; 0 when there is none.
            const QString t = TrimCSpace(text());
            qsizetype i = 0;
            const bool negative = i < t.size() && t[i] == u'-';
            if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
                ++i;
            quint64 v = 0;
            bool over = false;
            for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
                over = over || v > (std::numeric_limits<quint64>::max() - 9) / 10;
                v = v * 10 + quint64(t[i].unicode() - u'0');
            }
            const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
            if (over || v > limit)
                v = limit;
            n = negative ? qint64(0 - v) : qint64(v);
        }
        value = ITEM {};
        value.eType = StoredType::Integer;
        value.nInteger = n;
        break;
    }
    case Affinity::Real:
        Numerify(value);
        if (value.eType == StoredType::Integer) {
            value.eType = StoredType::Real;
            value.dReal = double(value.nInteger);
        }
        break;
    case Affinity::Numeric:
        Numerify(value);
        break;
    }
}

// The value of a DEFAULT expression as the library computes it for a short record: literals
// (numbers, 'strings', X'blobs', NULL, TRUE, FALSE, a bare name as its text), unary plus and minus,
// parentheses. For anything else (functions, CURRENT_TIMESTAMP, operators, CAST, COLLATE) it has
// no value and the column reads NULL. Nothing is run.
class DefaultExpression {
public:
    explicit DefaultExpression(const QString& text) : m_text(text), m_t(SqlTokens::All(m_text)) {}

    ITEM Value(Affinity affinity)
    {
        ITEM value;
        if (m_t.size() == 1 && IsIdentifier(m_t[0]) && !IsString(m_t[0]) && !IsLiteralWord(m_t[0])) {
            // DEFAULT name: the library keeps the name as a string.
            value.eType = StoredType::Text;
            value.strText = Dequoted(m_t[0]);
            ApplyAffinity(value, affinity);
            return value;
        }
        size_t i = 0;
        if (!Term(i, affinity, value) || i != m_t.size())
            return ITEM {};
        return value;
    }

private:
    static bool IsLiteralWord(QStringView t)
    {
        return IsWord(t, "NULL") || IsWord(t, "TRUE") || IsWord(t, "FALSE") || IsWord(t, "CURRENT_TIME")
            || IsWord(t, "CURRENT_DATE") || IsWord(t, "CURRENT_TIMESTAMP");
    }
    QStringView At(size_t i) const { return i < m_t.size() ? m_t[i] : QStringView(); }

    // A number token: an integer of up to 31 bits is that integer; any other stays the text it
    // is written as (the sign joined to it), which the affinity may make a number. A column of
    // no affinity still reads it as a number.
    static void Number(QStringView token, bool negative, Affinity affinity, ITEM& out)
    {
        ITEM number;
        const bool hex = token.size() > 2 && (token[1] == u'x' || token[1] == u'X');
        if (ParseNumber(token, hex, number) && number.eType == StoredType::Integer && number.nInteger >= 0
            && number.nInteger <= std::numeric_limits<qint32>::max()) {
            out.eType = StoredType::Integer;
            out.nInteger = negative ? -number.nInteger : number.nInteger;
            ApplyAffinity(out, affinity);
            return;
        }
        out.eType = StoredType::Text;
        out.strText = (negative ? QStringLiteral("-") : QString()) + token.toString();
        ApplyAffinity(out, affinity == Affinity::Blob ? Affinity::Numeric : affinity);
    }

    // One term from token i on; false when the library gives it no value.
    bool Term(size_t& i, Affinity affinity, ITEM& out)
    {
        const QStringView t = At(i++);
        if (t == u"+")
            return Term(i, affinity, out);
        if (t == u"-") {
            // A number right under the sign, parentheses around it or not, keeps the sign in
            // its own text.
            size_t open = 0;
            while (At(i + open) == u"(")
                ++open;
            bool closed = IsNumber(At(i + open));
            for (size_t k = 1; closed && k <= open; ++k)
                closed = At(i + open + k) == u")";
            if (closed) {
                Number(At(i + open), true, affinity, out);
                i += 2 * open + 1;
                return true;
            }
            if (!Term(i, affinity, out))
                return false;
            Numerify(out);
            if (out.eType == StoredType::Real) {
                out.dReal = -out.dReal;
            } else if (out.eType == StoredType::Integer) {
                if (out.nInteger == std::numeric_limits<qint64>::min()) {
                    out.eType = StoredType::Real;
                    out.dReal = 9223372036854775808.0;
                } else {
                    out.nInteger = -out.nInteger;
                }
            }
            ApplyAffinity(out, affinity);
            return true;
        }
        if (t == u"(") {
            if (!Term(i, affinity, out) || At(i) != u")")
                return false;
            ++i;
            return true;
        }
        if (IsWord(t, "CAST") && At(i) == u"(") {
            // CAST(term AS type): the term read for the type's affinity, converted, then the column's.
            size_t as = 0;
            size_t close = i;
            for (int depth = 0; close < m_t.size(); ++close) {
                if (m_t[close] == u"(")
                    ++depth;
                else if (m_t[close] == u")" && --depth == 0)
                    break;
                else if (depth == 1 && IsWord(m_t[close], "AS"))
                    as = close;
            }
            if (as == 0 || close >= m_t.size())
                return false;
            QString type;
            for (size_t k = as + 1; k < close; ++k)
                type += m_t[k].toString() + QLatin1Char(' ');
            const Affinity castAffinity = AffinityOfDeclaredType(type);
            ++i;
            if (!Term(i, castAffinity, out) || i != as)
                return false;
            i = close + 1;
            Cast(out, castAffinity);
            ApplyAffinity(out, affinity);
            return true;
        }
        if (IsNumber(t)) {
            Number(t, false, affinity, out);
            return true;
        }
        if (IsString(t)) {
            out.eType = StoredType::Text;
            out.strText = Dequoted(t);
            ApplyAffinity(out, affinity);
            return true;
        }
        if (IsWord(t, "X") && IsString(At(i))) {
            const QString hex = Dequoted(At(i++));
            const QByteArray ascii = hex.toLatin1();
            if (ascii.size() % 2 != 0 || hex.size() != ascii.size()
                || !std::all_of(ascii.begin(), ascii.end(), [](char c) { return std::isxdigit(uchar(c)); }))
                return false;
            out.eType = StoredType::Blob;
            out.baExact = QByteArray::fromHex(ascii);
            return true;
        }
        if (IsWord(t, "NULL")) {
            out = ITEM {};
            return true;
        }
        if (IsWord(t, "TRUE") || IsWord(t, "FALSE")) {
            out.eType = StoredType::Integer;
            out.nInteger = IsWord(t, "TRUE") ? 1 : 0;
            return true;
        }
        return false;
    }

    QString m_text;
    std::vector<QStringView> m_t;
};

} // namespace

ColumnAffinity AffinityOfDeclaredType(const QString& declared)
{
    // The library's rules, in its order, letter case ignored.
    auto has = [&](const char* word) { return declared.contains(QLatin1String(word), Qt::CaseInsensitive); };
    if (has("INT"))
        return Affinity::Integer;
    if (has("CHAR") || has("CLOB") || has("TEXT"))
        return Affinity::Text;
    if (has("BLOB") || declared.trimmed().isEmpty())
        return Affinity::Blob;
    if (has("REAL") || has("FLOA") || has("DOUB"))
        return Affinity::Real;
    return Affinity::Numeric;
}

const std::vector<bool>& CorvanaSQLiteParser::RealAffinityColumns()
{
    bool same = m_realColumnsTypes.size() == qsizetype(m_lstColumnInfo.size());
    for (size_t c = 0; same && c < m_lstColumnInfo.size(); ++c)
        same = m_realColumnsTypes[qsizetype(c)] == m_lstColumnInfo[c]->m_strType;
    if (same)
        return m_realColumns;
    m_realColumnsTypes.clear();
    m_realColumns.clear();
    for (const auto& column : m_lstColumnInfo) {
        m_realColumnsTypes.append(column->m_strType);
        m_realColumns.push_back(AffinityOfDeclaredType(column->m_strType) == ColumnAffinity::Real);
    }
    return m_realColumns;
}

CorvanaSQLiteParser::ColumnDefaults CorvanaSQLiteParser::ShortRecordDefaults() const
{
    ColumnDefaults defaults(m_lstColumnInfo.size());
    for (size_t c = 0; c < m_lstColumnInfo.size(); ++c) {
        const SQLiteColumnInfo& column = *m_lstColumnInfo[c];
        ITEM value = DefaultExpression(column.m_strDefaultValue).Value(AffinityOfDeclaredType(column.m_strType));
        // The text the row's sink takes: the window's display, or the whole text of an export.
        switch (value.eType) {
        case StoredType::Null:
            value.strText = QStringLiteral("NULL");
            break;
        case StoredType::Integer:
            value.strText = QString::number(value.nInteger);
            break;
        case StoredType::Real:
            value.strText = FormatFixedDouble(value.dReal, 6);
            break;
        case StoredType::Text:
            value.strText = m_bExporting ? value.strText : TrimCSpace(value.strText);
            break;
        case StoredType::Blob:
            value.strText = m_bExporting ? QString() : QStringLiteral("Blob");
            break;
        }
        defaults[c] = std::move(value);
    }
    return defaults;
}
