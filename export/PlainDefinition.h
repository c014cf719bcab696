#pragma once
// The plain form of a table's CREATE text: the table the SQLite export writes a file's rows
// into, so that nothing of the file's own SQL is evaluated for a row the file holds.
#include <QString>

struct PlainDefinition {
    QString sql;       // the plain CREATE TABLE text; empty when the text has no column list
    QString plainList; // its column list, parentheses included
    QString fileList;  // the same list as the file's text writes it
};

// The text with its DEFAULT, CHECK and NOT NULL clauses left out (table CHECK constraints too),
// a STORED generated column made an ordinary column (its values are in the records) and a VIRTUAL
// one generated as NULL. Everything else stays as written (names, types, collations, PRIMARY KEY,
// UNIQUE, REFERENCES, table options), so the table keeps the record layout, the b-tree kind and
// the automatic indexes of the text itself, and the text can later be put in its place.
PlainDefinition PlainTableDefinition(const QString& sql);
