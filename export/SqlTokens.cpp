/*
 * Splits SQL text into tokens that are views into that text: words, numbers, quoted identifiers or
 * strings, and single punctuation characters. Blanks and comments between tokens are skipped. Next
 * moves m_pos past one token, Peek runs Next and then puts m_pos back, and All collects tokens
 * until Next returns an empty one. The free functions classify, unquote or quote a single token,
 * mostly by looking at its first character.
 */
#include "export/SqlTokens.h"

namespace {

bool IsWordStart(QChar c)
{
    // Any character at or above 0x80 counts as a letter, so text beyond ASCII joins a word instead
    // of becoming punctuation.
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

bool IsWordChar(QChar c)
{
    // "$" may continue a word but not start one.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsHexDigit(QChar c)
{
    return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

void SqlTokens::SkipBlanksAndComments()
{
    while (m_pos < m_text.size()) {
        // The library's blanks only: any other character, a Unicode space included, is part of a word.
        const char16_t c = m_text[m_pos].unicode();
        // The space and the characters tab through carriage return (9 to 13).
        if (c == u' ' || (c >= u'\t' && c <= u'\r')) {
            ++m_pos;
        } else if (m_text.mid(m_pos).startsWith(u"--")) {
            // The newline itself is left for the next pass, which skips it as a blank.
            while (m_pos < m_text.size() && m_text[m_pos] != u'\n')
                ++m_pos;
        } else if (m_text.mid(m_pos).startsWith(u"/*")) {
            const qsizetype end = m_text.indexOf(u"*/", m_pos + 2);
            // An unclosed block comment swallows the rest of the text.
            m_pos = end < 0 ? m_text.size() : end + 2;
        } else {
            break;
        }
    }
}

QStringView SqlTokens::Next()
{
    SkipBlanksAndComments();
    if (m_pos >= m_text.size())
        return {};
    const qsizetype start = m_pos;
    const QChar c = m_text[m_pos];
    const auto at = [&](qsizetype i) { return i < m_text.size() ? m_text[i] : QChar(); };
    // A bracket closes with "]", and each quote character closes with itself.
    const char16_t close = c == u'"' ? u'"' : c == u'`' ? u'`' : c == u'[' ? u']' : c == u'\'' ? u'\'' : 0;
    if (close) {
        ++m_pos;
        while (m_pos < m_text.size()) {
            if (m_text[m_pos] == close) {
                ++m_pos;
                // A doubled quote continues the token, so "'it''s'" is one token. Brackets have no
                // doubling, so "[a]]" ends at the first "]". An unclosed quote runs to the end of
                // the text.
                if (close != u']' && at(m_pos) == close) {
                    ++m_pos; // a doubled quote inside
                    continue;
                }
                break;
            }
            ++m_pos;
        }
    } else if (IsDigit(c) || (c == u'.' && IsDigit(at(m_pos + 1)))) {
        // Hexadecimal needs a hex digit after the x. "0x" alone gives the token "0", and "x" is
        // then read as a word.
        if (c == u'0' && (at(m_pos + 1) == u'x' || at(m_pos + 1) == u'X') && IsHexDigit(at(m_pos + 2))) {
            m_pos += 2;
            while (IsHexDigit(at(m_pos)))
                ++m_pos;
        } else {
            while (IsDigit(at(m_pos)))
                ++m_pos;
            if (at(m_pos) == u'.') {
                ++m_pos;
                while (IsDigit(at(m_pos)))
                    ++m_pos;
            }
            const QChar e = at(m_pos);
            // The exponent is taken only when digits follow it. "1e+5" is one token, but "1e"
            // gives "1" and then the word "e".
            const qsizetype digits = (at(m_pos + 1) == u'+' || at(m_pos + 1) == u'-') ? m_pos + 2 : m_pos + 1;
            if ((e == u'e' || e == u'E') && IsDigit(at(digits))) {
                m_pos = digits;
                while (IsDigit(at(m_pos)))
                    ++m_pos;
            }
        }
    } else if (IsWordStart(c)) {
        while (m_pos < m_text.size() && IsWordChar(m_text[m_pos]))
            ++m_pos;
    } else {
        // Any other character is a token by itself, such as "(", "," or "-".
        ++m_pos;
    }
    return m_text.mid(start, m_pos - start);
}

std::vector<QStringView> SqlTokens::All(QStringView text)
{
    std::vector<QStringView> all;
    SqlTokens tokens(text);
    // Every branch of Next consumes at least one character, so only the end of the text yields an
    // empty token.
    for (QStringView t = tokens.Next(); !t.isEmpty(); t = tokens.Next())
        all.push_back(t);
    return all;
}

QStringView SqlTokens::Peek()
{
    const qsizetype here = m_pos;
    const QStringView token = Next();
    m_pos = here;
    return token;
}

bool IsWord(QStringView token, const char* word)
{
    // The whole token must match. "NULLS" is not the word NULL, and neither is "\"NULL\"" in
    // quotes.
    return token.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool IsBareWord(QStringView token)
{
    if (token.isEmpty() || !IsWordStart(token[0]))
        return false;
    for (QChar c : token)
        if (!IsWordChar(c))
            return false;
    return true;
}

bool IsIdentifier(QStringView token)
{
    if (token.isEmpty())
        return false;
    const QChar c = token[0];
    // Decided by the first character only, so a single-quoted string also counts as a name.
    return c == u'"' || c == u'`' || c == u'[' || c == u'\'' || IsWordStart(c);
}

bool IsNumber(QStringView token)
{
    // A lone "." is punctuation, not a number.
    return !token.isEmpty() && (IsDigit(token[0]) || (token[0] == u'.' && token.size() > 1));
}

bool IsString(QStringView token)
{
    // Both ends must be quotes, so an unclosed "'a" is not a string.
    return token.size() >= 2 && token.front() == u'\'' && token.back() == u'\'';
}

QString Dequoted(QStringView token)
{
    if (token.isEmpty())
        return {};
    const QChar open = token.front();
    if (open == u'[')
        return token.mid(1, token.endsWith(u']') ? token.size() - 2 : token.size() - 1).toString();
    if (open != u'"' && open != u'`' && open != u'\'')
        return token.toString();
    QStringView inner = token.mid(1);
    if (inner.endsWith(open))
        inner.chop(1);
    QString name = inner.toString();
    // The inner doubled quotes become single: "\"a\"\"b\"" gives a"b.
    name.replace(QString(2, open), QString(open));
    return name;
}

QString DoubleQuoted(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}
