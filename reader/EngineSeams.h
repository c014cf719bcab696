#pragma once
// What the engine needs of the user interface. The engine declares these interfaces and the
// user interface implements them, so the engine never includes a widget header and runs
// headless in tests and benchmarks.
#include "export/SQLiteColumnInfo.h"

#include <QString>

// The record lists and the object-text box (the data dialog).
class IRecordPane {
public:
    virtual ~IRecordPane() = default;
    // Column 0 starts a new row of the list; any other column fills that column of its last row.
    virtual void AddCell(int column, const QString& text, int list) = 0;
    // Rows of list 0.
    virtual int GetRecordCount() = 0;
    // Replaces the columns of a list; names each end with ",".
    virtual void SetColumns(const QString& names, int list) = 0;
    virtual void SetObjectText(const QString& text) = 0;
    // true: the object text is shown in place of list 0.
    virtual void ShowObjectText(bool show) = 0;
};

// The tab strip above the record lists.
class ITabStrip {
public:
    virtual ~ITabStrip() = default;
    virtual void SetObjectType(const QString& type) = 0;
    virtual void SetTableName(const QString& name) = 0;
    // Keeps its own references to the records; null changes nothing.
    virtual void SetColumnList(const ColumnInfoList* columns) = 0;
};

// The three controls of the status bar.
class IStatusText {
public:
    virtual ~IStatusText() = default;
    virtual void SetText(const QString& text) = 0;
    virtual void Show(bool show) = 0;
};

class IProgressBar {
public:
    virtual ~IProgressBar() = default;
    virtual void SetRange(int low, int high) = 0;
    virtual void SetPos(int pos) = 0;
    virtual void Show(bool show) = 0;
};

class IStopButton {
public:
    virtual ~IStopButton() = default;
    virtual void Show(bool show) = 0;
};
