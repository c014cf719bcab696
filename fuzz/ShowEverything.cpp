/*
 * Writes the input bytes to a file, opens it in the parser and drives every table through
 * FillSQLiteDataInList twice: once to show it, then again with export settings into a target that
 * tallies each row. After that it shows the index, view and trigger definitions the same way. The
 * status, progress and stop objects do nothing. The pane and the target count what they receive,
 * and the sum of both counts is returned.
 */
#include "fuzz/ShowEverything.h"

#include "reader/CorvanaSQLiteParser.h"

#include <QFile>

#include <utility>

namespace {

struct CountingPane : IRecordPane {
    long long cells = 0;
    int rows = 0;
    void AddCell(int column, const QString& text, int list) override
    {
        // Adds 1 for text of even length and 2 for odd, so "abc" adds 2 and an empty string adds
        // 1.
        cells += 1 + text.size() % 2;
        // A cell in column 0 of list 0 counts as a new row, and that count is what GetRecordCount
        // reports back.
        if (column == 0 && list == 0)
            ++rows;
    }
    int GetRecordCount() override { return rows; }
    void SetColumns(const QString&, int) override {}
    void SetObjectText(const QString&) override {}
    void ShowObjectText(bool) override {}
};
struct NoStatus : IStatusText {
    void SetText(const QString&) override {}
    void Show(bool) override {}
};
struct NoProgress : IProgressBar {
    void SetRange(int, int) override {}
    void SetPos(int) override {}
    void Show(bool) override {}
};
struct NoStop : IStopButton {
    void Show(bool) override {}
};
// Takes every exported row and definition, and touches each value's exact bytes.
struct CountingTarget : IExportTarget {
    long long bytes = 0;
    bool CreateTableInFile(const QString&) override { return true; }
    bool InsertRowInTable(const ItemList* values, IStatusText*, const QString&, const QString& text, const QString&,
                          bool) override
    {
        // The row text always counts; when values is given, each item adds its exact bytes, its
        // text and 1 if it is null.
        bytes += text.size();
        if (values)
            for (const ITEM& item : *values)
                bytes += item.baExact.size() + item.strText.size() + (item.IsNull() ? 1 : 0);
        return true;
    }
};

} // namespace

long long ShowEverything(const QString& path, const unsigned char* bytes, size_t size)
{
    {
        // The inner block closes the file before the parser opens the same path.
        QFile file(path);
        // An unwritable path, or a file the parser rejects, returns 0 with nothing shown.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(bytes), qint64(size));
    }
    CorvanaSQLiteParser engine;
    if (!engine.AddDatabase(path))
        return 0;
    CountingPane pane;
    NoStatus status;
    NoProgress progress;
    NoStop stop;
    const QStringList tables = engine.m_arrTableNames;
    for (const QString& table : tables) {
        // The database and the table object kind are set again before each call, so nothing left
        // by the previous table carries over.
        engine.SwitchToDatabase(path);
        engine.m_nObjectKind = OBJKIND_TABLE;
        engine.FillSQLiteDataInList(table, &pane, nullptr, OBJKIND_TABLE, false, &progress, &status, &stop);
    }
    // Exported too: the values as the exports take them, stored types and exact bytes, live and
    // deleted rows, through a target that only counts them.
    CountingTarget target;
    engine.m_pExportTarget = &target;
    engine.m_nExportType = EXPORT_CSV;
    // The second pass differs from the first only in these export settings and in passing true as
    // the fifth argument.
    engine.m_bExportActive = engine.m_bExportDeleted = true;
    for (const QString& table : tables) {
        engine.SwitchToDatabase(path);
        engine.m_nObjectKind = OBJKIND_TABLE;
        engine.FillSQLiteDataInList(table, &pane, nullptr, OBJKIND_TABLE, true, &progress, &status, &stop);
    }
    // Detached again, so the definition pass below runs with no export target.
    engine.m_pExportTarget = nullptr;
    // The other objects' definitions too.
    const std::pair<SchemaList, ObjectKind> others[] = {
        {engine.m_pIndexList, OBJKIND_INDEX}, {engine.m_pViewList, OBJKIND_VIEW}, {engine.m_pTriggerList, OBJKIND_TRIGGER}};
    // Each index, view and trigger entry is looked up with GetTableInf(entry, 1), and the result
    // is shown under that list's kind.
    for (const auto& [list, kind] : others)
        for (const QString& entry : *list) {
            engine.m_nObjectKind = kind;
            engine.FillSQLiteDataInList(engine.GetTableInf(entry, 1), &pane, nullptr, kind, false, &progress, &status,
                                        &stop);
        }
    return pane.cells + target.bytes;
}
