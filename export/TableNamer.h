#pragma once
// The name each table entry of a file is made under in the working database, and whether it is
// made from a definition of our own. Names are compared as the file stores them (blanks at the
// ends kept). A table keeps its own name unless a table listed before it took that name (it then
// gets a name of its own that no stored name takes), or the name holds a lone UTF-16 surrogate
// that no UTF-8 text can carry (it then goes by the name the library reads for it). Such a table
// is made from a definition of our own, as is a table whose stored text a zero character cuts
// short.
#include "reader/CorvanaSQLiteParser.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class TableNamer {
public:
    struct Plan {
        QString sql;    // the text to run: up to a zero character, collations the library lacks made BINARY
        QString name;   // the name it is made under
        bool ownOnly = false;
        QString why;    // why it is made from a definition of our own
    };

    // Every stored name of the table list is known from the start, so no new name takes one.
    TableNamer(CorvanaSQLiteParser& engine, const QStringList& tables);
    Plan PlanFor(const QString& entry);
    // The table of entry number entry was made in the working database as planned.
    void Made(const Plan& plan, qsizetype entry, WorkingDatabase& working);

private:
    QString FreeName(const QString& name);

    CorvanaSQLiteParser& m_engine;
    QSet<QString> m_stored; // letter case folded
    QSet<QString> m_made;
    QHash<QString, qint64> m_nextSuffix; // by the name folded
};
