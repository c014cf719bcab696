#pragma once
// What a recovered CREATE TABLE text says about its table's columns, read token by token and
// never run, and the definitions of our own that stand in for a text the working database does
// not run: built only from names (double-quoted), type words, key and null markers, literal
// defaults and options; no expression of the recovered text is ever copied into them.
#include <QString>
#include <QStringList>

#include <vector>

struct RecoveredColumn {
    QString name;
    QString type;            // the declared type rebuilt from its words, "VARCHAR(20)"; may be empty
    QString primaryKey;      // "PRIMARY KEY", with " ASC" or " DESC" as written; empty when not a key
    bool autoIncrement = false;
    bool notNull = false;
    QString defaultValue;    // a literal default as SQL text ('x', -1, NULL, (0), ...); empty otherwise
    bool generated = false;  // GENERATED ALWAYS AS (...)
    bool stored = false;     // a STORED generated column: its values are in the records
};

struct RecoveredTable {
    QString name;            // empty when the text names no table
    bool hasColumnList = false;
    std::vector<RecoveredColumn> columns;
    QStringList primaryKey;  // a table PRIMARY KEY of plain column names
    bool primaryKeyAutoIncrement = false;
    bool withoutRowid = false;
    bool strict = false;
};

// Reads a CREATE [TEMP] TABLE text (any schema, IF NOT EXISTS, a column list or AS SELECT, and
// anything after the first statement, which is not looked at).
RecoveredTable ReadTableDefinition(const QString& sql);

// The definition of table name with the columns as read: names, types, keys, NOT NULL, literal
// defaults and the table options. A STORED generated column becomes an ordinary column (its
// values are in the records); a VIRTUAL one is generated as NULL, so it stays out of the records.
QString ColumnsDefinition(const RecoveredTable& table, const QString& name);
// The same with the column names alone (a VIRTUAL generated column still generated as NULL).
QString NamesDefinition(const RecoveredTable& table, const QString& name);
// count columns named "column1", "column2", ... (at least one, at most the library's 2000).
QString PositionalDefinition(const QString& name, int count);
