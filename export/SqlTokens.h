#pragma once
// A small SQL tokenizer, enough to read recovered CREATE statements without running them.
#include <QString>
#include <QStringView>

#include <vector>

class SqlTokens {
public:
    explicit SqlTokens(QStringView text) : m_text(text) {}

    // The next token: a word, a number, a quoted identifier or string (quotes kept), or one
    // punctuation character; empty at the end. Blanks and comments are passed over.
    QStringView Next();
    // The token after the current one, without moving past it.
    QStringView Peek();
    // Every token of text, in order; each views text, which must outlive them.
    static std::vector<QStringView> All(QStringView text);

private:
    void SkipBlanksAndComments();

    QStringView m_text;
    qsizetype m_pos = 0;
};

// A word, compared without regard to letter case.
bool IsWord(QStringView token, const char* word);
// A token that can name a table or column: a bare word or a quoted identifier or string.
bool IsIdentifier(QStringView token);
// A bare word: letters, digits, "_", "$" and characters beyond ASCII, not starting with a digit.
bool IsBareWord(QStringView token);
// A numeric literal (decimal, with fraction and exponent, or hexadecimal).
bool IsNumber(QStringView token);
// A string literal in single quotes.
bool IsString(QStringView token);
// The name a token stands for: quotes or brackets taken off, doubled quotes made single.
QString Dequoted(QStringView token);
// An identifier for generated SQL: in double quotes, inner double quotes doubled.
QString DoubleQuoted(const QString& name);
