#pragma once
// The two entries through which rows and definitions reach an export target.
#include "reader/EngineTypes.h"

class IStatusText;

class IExportTarget {
public:
    virtual ~IExportTarget() = default;
    // Prepares the target of one table before its rows are walked; false when it failed.
    virtual bool CreateTableInFile(const QString& tableName) = 0;
    // Creates the CSV file of an object with its title line.
    virtual bool WriteTableMetaDataInCSVFile(const QString& name, ObjectKind kind, bool deleted)
    {
        Q_UNUSED(name);
        Q_UNUSED(kind);
        Q_UNUSED(deleted);
        return true;
    }
    // One row of a table, active or deleted (its values, each with its stored type; text is
    // empty), or one object definition (text is its CREATE statement; no values).
    virtual bool InsertRowInTable(const ItemList* values, IStatusText* statusWindow, const QString& statusText,
                                  const QString& text, const QString& name, bool deleted) = 0;
};
