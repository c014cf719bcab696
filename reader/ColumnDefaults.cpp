// What a short record holds in the columns it does not reach: a row written before ALTER TABLE
// ... ADD COLUMN has fewer values than the table has columns, and the library returns each
// missing column's DEFAULT with the column's affinity applied. Only a literal DEFAULT is taken
// (NULL, TRUE, FALSE, a signed number, a 'string', an X'blob'); nothing of the file is run.
#include "reader/CorvanaSQLiteParser.h"

#include "reader/RecordDecoder.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

using Affinity = ColumnAffinity;

bool IsCSpace(QChar c)
{
    return c == u' ' || (c.unicode() >= '\t' && c.unicode() <= '\r');
}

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

// A number in a DEFAULT clause, sign and blanks before it allowed. The library takes an integer of
// up to 31 bits as that number, and keeps any other as the text it is written as (its sign
// joined to it), which the column's affinity may then make a number.
bool NumberLiteral(QStringView text, ITEM& out)
{
    QString sign;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        sign = text.front() == u'-' ? QStringLiteral("-") : QString();
        text = text.mid(1);
        while (!text.isEmpty() && IsCSpace(text.front()))
            text = text.mid(1);
    }
    ITEM number;
    if (!ParseNumber(text, true, number)) {
        // A hex literal past 64 bits is kept as the text it is written as, like any number the
        // library does not take as an integer of 31 bits.
        const bool hex = text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')
            && std::all_of(text.begin() + 2, text.end(), [](QChar c) {
                   return c.unicode() < 128 && std::isxdigit(c.unicode());
               });
        if (!hex)
            return false;
        out.eType = StoredType::Text;
        out.strText = sign + text.toString();
        return true;
    }
    // An integer is what a token without point or exponent (decimal or hex) gives.
    if (number.eType == StoredType::Integer && number.nInteger >= 0
        && number.nInteger <= std::numeric_limits<qint32>::max()) {
        out.eType = StoredType::Integer;
        out.nInteger = sign.isEmpty() ? number.nInteger : -number.nInteger;
        return true;
    }
    out.eType = StoredType::Text;
    out.strText = sign + text.toString();
    return true;
}

// The literal a DEFAULT clause holds, as pragma table_info reports it; false for anything else.
// numberLiteral tells a number kept as its text from a 'string'.
bool ParseLiteral(const QString& clause, ITEM& out, bool& numberLiteral)
{
    numberLiteral = false;
    const QString text = clause.trimmed();
    if (text.isEmpty() || text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return true; // no DEFAULT: NULL
    if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
        out.eType = StoredType::Integer;
        out.nInteger = text.size() == 4 ? 1 : 0;
        return true;
    }
    const bool blob = text.size() >= 3 && (text[0] == u'x' || text[0] == u'X') && text[1] == u'\'';
    const QStringView quoted = QStringView(text).mid(blob ? 1 : 0);
    if (quoted.size() >= 2 && quoted.front() == u'\'' && quoted.back() == u'\'') {
        const QStringView inner = quoted.mid(1, quoted.size() - 2);
        if (blob) {
            const QByteArray hex = inner.toLatin1();
            if (hex.size() % 2 != 0 || inner.size() != hex.size()
                || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(uchar(c)); }))
                return false;
            out.eType = StoredType::Blob;
            out.baExact = QByteArray::fromHex(hex);
            return true;
        }
        QString value;
        for (qsizetype i = 0; i < inner.size(); ++i) {
            if (inner[i] == u'\'') {
                if (i + 1 >= inner.size() || inner[i + 1] != u'\'')
                    return false; // not one string
                ++i;
            }
            value += inner[i];
        }
        out.eType = StoredType::Text;
        out.strText = value;
        return true;
    }
    numberLiteral = true;
    return NumberLiteral(text, out);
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

void ApplyAffinity(ITEM& value, Affinity affinity)
{
    if (affinity == Affinity::Blob || value.eType == StoredType::Null || value.eType == StoredType::Blob)
        return;
    if (affinity == Affinity::Text) {
        if (value.eType == StoredType::Integer)
            value.strText = QString::number(value.nInteger);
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
        ITEM value;
        bool numberLiteral = false;
        if (!ParseLiteral(column.m_strDefaultValue, value, numberLiteral))
            continue;
        // A number for a column of no affinity still reads as a number.
        const Affinity affinity = AffinityOfDeclaredType(column.m_strType);
        ApplyAffinity(value, numberLiteral && affinity == Affinity::Blob ? Affinity::Numeric : affinity);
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
