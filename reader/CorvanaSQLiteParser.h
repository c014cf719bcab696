#pragma once
// The engine: the page-level reader of SQLite 3 files and the working-database and export side.
// One object holds all state; the user interface owns it and sets several fields directly
// before it calls an operation. Its methods live with their subsystem: reader methods in
// reader/, working-database and export methods in export/, one file per area.
#include "export/ExportFiles.h"
#include "export/ExportOutcome.h"
#include "export/ExportTarget.h"
#include "export/SQLiteColumnInfo.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "reader/CFile64.h"
#include "reader/DeletedRowSearch.h"
#include "reader/EngineSeams.h"
#include "reader/EngineTypes.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A working database: the scratch SQLite file in which one open database's tables are created.
// Closing the entry closes the connection and deletes the file.
class WorkingDatabase {
public:
    WorkingDatabase(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}
    ~WorkingDatabase();
    WorkingDatabase(const WorkingDatabase&) = delete;
    WorkingDatabase& operator=(const WorkingDatabase&) = delete;
    sqlite3* Connection() const { return m_db; }
    const QString& Path() const { return m_path; }
    // The tables created from a definition of our own because the working database did not run
    // their recovered CREATE text, each with that definition.
    void AddStandIn(const QString& table, const QString& definition) { m_standIns[table] = definition; }
    void ClearStandIns()
    {
        m_standIns.clear();
        m_sources.clear();
    }
    QString StandInDefinition(const QString& table) const
    {
        const auto it = m_standIns.find(table);
        return it == m_standIns.end() ? QString() : it->second;
    }
    // Where each table of the working database comes from: its entry's place in the table list,
    // by the name the working database knows it by. ownOnly: the table exists only under a name
    // or with columns of our own (a second table of one name, a name the working database cannot
    // hold, a text cut short), so every export makes it from its definition of our own.
    struct Source {
        qsizetype entry = -1;
        bool ownOnly = false;
    };
    void AddSource(const QString& table, Source source) { m_sources.insert(table, source); }
    Source SourceOf(const QString& table) const { return m_sources.value(table); }
    // Every table of the working database by its exact name, true when it is WITHOUT ROWID. Read
    // the first time it is asked for, once the schema is made: asking the library table by table
    // walks all tables each time.
    const std::map<QByteArray, bool>& WithoutRowidTables();
    // Tables were made or changed: the map is read again when next asked for.
    void SchemaChanged() { m_withoutRowid.reset(); }

private:
    sqlite3* m_db;
    QString m_path;
    std::map<QString, QString> m_standIns;
    QHash<QString, Source> m_sources;
    std::optional<std::map<QByteArray, bool>> m_withoutRowid;
};

using SchemaList = std::shared_ptr<QStringList>;

// The place of the first entry of each name in one schema list, so that an object is found by its
// name without a walk over the list. Built again when the list is another one or has grown.
class SchemaNameIndex {
public:
    template <class NameOf>
    qsizetype Find(const SchemaList& list, const QString& name, NameOf&& nameOf)
    {
        if (!list)
            return -1;
        if (m_list.lock() != list || m_size != list->size()) {
            m_list = list;
            m_size = list->size();
            m_first.clear();
            for (qsizetype i = 0; i < m_size; ++i) {
                const QString stored = nameOf(list->at(i));
                if (!m_first.contains(stored))
                    m_first.insert(stored, i);
            }
        }
        return m_first.value(name, -1);
    }

private:
    std::weak_ptr<QStringList> m_list;
    qsizetype m_size = -1;
    QHash<QString, qsizetype> m_first;
};

class CorvanaSQLiteParser {
public:
    CorvanaSQLiteParser();
    ~CorvanaSQLiteParser();
    CorvanaSQLiteParser(const CorvanaSQLiteParser&) = delete;
    CorvanaSQLiteParser& operator=(const CorvanaSQLiteParser&) = delete;

    // ---- Fields (the user interface writes several of them directly) ----
    YieldCallback m_pfnYield = nullptr;
    void* m_pYieldContext = nullptr;
    bool m_bExporting = false;
    QString m_strInsertTableName;
    QString m_strLastCreateSql;
    QString m_strLastRowId;
    qint64 m_nLastRowId = 0; // the same rowid as a number; m_strLastRowId is empty when the cell has none
    // The last record decoded held every value its header lists (a row from before an ALTER
    // TABLE ... ADD COLUMN holds fewer than the table has columns, and is whole all the same).
    bool m_bLastRecordWhole = false;
    QString m_strOutputFolder;
    SchemaList m_pTableSqlList;
    SchemaList m_pIndexList;
    SchemaList m_pViewList;
    SchemaList m_pTriggerList;
    ColumnInfoList m_lstColumnInfo;
    ExportType m_nExportType = EXPORT_NONE;
    ObjectKind m_nObjectKind = OBJKIND_OTHER;
    platform::ModuleHandle m_hPdfLibrary = nullptr;
    qint32 m_nPdfRowsActive = 1;
    qint32 m_nPdfRowsDeleted = 1;
    bool m_bExportActive = false;
    bool m_bExportDeleted = false;
    bool m_bExportMedia = false;
    qint32 m_nPdfLimit = 0;
    qint32 m_nPdfPartActive = 0;
    qint32 m_nPdfPartDeleted = 0;
    std::unique_ptr<std::map<QString, std::unique_ptr<WorkingDatabase>>> m_pSchemaDbMap;
    std::unique_ptr<std::map<QString, SchemaList>> m_pTableListMap;
    std::unique_ptr<std::map<QString, qint64>> m_pPageCountMap;
    std::unique_ptr<std::map<QString, qint64>> m_pPageSizeMap;
    std::unique_ptr<std::map<QString, SchemaList>> m_pIndexListMap;
    std::unique_ptr<std::map<QString, SchemaList>> m_pViewListMap;
    std::unique_ptr<std::map<QString, SchemaList>> m_pTriggerListMap;
    // What the seven maps above do not hold of a database, kept so that a switch restores it.
    struct DatabaseFacts {
        quint32 textEncoding = TEXTENC_UTF8;
        qint64 fileSize = 0;
        qint64 reservedBytes = 0;
    };
    std::unique_ptr<std::map<QString, DatabaseFacts>> m_pDatabaseFactsMap;
    QString m_strCurrentDbKey;
    bool m_bCsvBomWritten = false;
    qint64 m_nPageCount = 0;
    qint64 m_nPageSize = 0;
    qint64 m_nFileSize = 0;
    CFile64 m_file;
    quint32 m_nTextEncoding = TEXTENC_UTF8;
    bool m_bSchemaRead = false;
    QString m_strWorkingDbPath;
    QStringList m_lstColumnNames;
    QStringList m_arrTableNames;
    std::vector<SQLiteRowOffset> m_lstRowOffsets;
    // Where exported rows and definitions go (the export writers).
    IExportTarget* m_pExportTarget = nullptr;
    // Bytes reserved at the end of every page (header offset 20), kept per database like the
    // page size. Nothing in them is ever read as cells, records or free space.
    qint64 m_nReservedBytes = 0;
    // The bytes of a page that hold b-tree content: the page size less the reserved bytes.
    qint64 UsableSize() const { return m_nPageSize - m_nReservedBytes; }
    // The table being read keeps its rows in a record order of its own: m_vecRecordColumns[i]
    // is the column (an index into m_lstColumnInfo) of record value i. A WITHOUT ROWID table
    // stores its primary-key columns first; a VIRTUAL generated column is in no record.
    // Filled with the column list; empty means "the columns in their order".
    std::vector<int> m_vecRecordColumns;
    bool m_bWithoutRowid = false;
    // The primary key of the table has an index of its own (pragma index_list, origin 'pk'). In a
    // rowid table the library then makes no column the rowid: INTEGER PRIMARY KEY DESC is one.
    bool m_bPrimaryKeyIndex = false;
    // The record order in force: m_vecRecordColumns when it fits the column list, else every column.
    std::vector<int> RecordColumns() const;
    // Buffers the record decoder reuses from record to record: one overflow page, and the bytes
    // of a value that reaches across pages.
    std::vector<quint8> m_vecOverflowPage;
    std::vector<quint8> m_vecValueBytes;

    // ---- Engine object ----
    // Column record n (from 0), or null when n is out of range. The record stays the engine's.
    SQLiteColumnInfo* GetColumnInfoAt(qint32 n) const;
    // The per-database switch: page count, page size, text encoding, file size, the current key
    // and the four list pointers from the maps, then the file reopened. False (and nothing
    // changed) when the key is not in the maps.
    bool SwitchToDatabase(const QString& key);
    // Opens the database at path as the Open command does and files it under path: fresh schema
    // lists, the header and schema walk, the working database when the header was read, then the
    // four lists (empty ones when it was not). An Open that reads replaces all that an earlier
    // Open of the path filed. False when the file could not be read.
    bool AddDatabase(const QString& path);
    // Forgets everything kept of the database filed under key: every map's entry (its working
    // database is closed and deleted) and, when it is the current one, the key and the open file.
    void RemoveDatabase(const QString& key);
    // Files the working database of key, replacing (and so deleting) the one before; null only
    // forgets it.
    void SetWorkingDatabase(const QString& key, std::unique_ptr<WorkingDatabase> working);

    // ---- Deep log ----
    static void WriteDeepLog(const char* method, int line, const QString& message);

    // ---- Text conversions ----
    QString COnverMultibyteUnicode(const quint8* bytes, qint32 count);
    QString CharToString(const quint8* bytes, qint32 count);
    static qint32 Utf8ToWide(const char* source, char16_t* target, qint32 capacity);

    // ---- Database file and header ----
    bool OpenDatabaseFile(const QString& path);
    bool ParseSQLiteFile(const QString& path);
    bool GettableName(const QString& path);

    // ---- B-tree walk ----
    // The status-bar controls and the record pane handed down through a walk (all may be null).
    struct Windows {
        IRecordPane* pDataDlg = nullptr;
        IStatusText* pStatusWnd = nullptr;
        IProgressBar* pProgress = nullptr;
        IStopButton* pStop = nullptr;
    };
    // Walks the b-tree rooted at nRootPage: every page at most once, never deeper than a fixed limit.
    bool WalkBtree(qint32 nRootPage, const Windows& windows, bool bShowProgress, const QString& strTableName);

    static constexpr int kMaxBtreeDepth = 40;
    struct BtreeWalk {
        std::vector<bool> visited; // one bit per page number: b-tree pages and overflow pages read
        int depth = 0;
        // The share of the whole tree that the page being walked stands for, from spanFrom to
        // spanTo (0 to 1): each child of an interior page takes an equal part of its parent's.
        double spanFrom = 0.0;
        double spanTo = 1.0;
        int shownPos = 0; // the progress position last shown; it never goes back
    };
    // The walk under way (null outside WalkBtree): record decoding claims its overflow pages in it.
    BtreeWalk* m_pActiveWalk = nullptr;
    bool page_usage_btree(BtreeWalk& walk, quint8* pBuffer, qint32 nPage, const Windows& windows,
                          bool bShowProgress, const QString& strTableName);
    bool GetDataForInteriorNode(BtreeWalk& walk, const quint8* pBuffer, qint32 nHeaderOffset,
                                const Windows& windows, qint32 nCellCount, const QString& strTableName);
    // Shows on the progress bar (0 to 100 over the whole tree) that this share (0 to 1) of the
    // page being walked is done; never a position lower than one shown before on this walk.
    void ShowWalkProgress(IProgressBar* pProgress, double share);
    bool page_usage_cell(quint8 nPageType, const quint8* pCell, const quint8* pPageEnd, qint32 nPageNumber,
                         qint64& nLocalSize, ItemList& items, QString& strRowId, const QString& strTableName);
    qint64 LocalPayloadSize(qint64 nPayloadSize, quint8 nPageType) const;
    // Reads an SQLite varint at p; returns the bytes used (1 to 9), or 0 when it would run past end.
    static int ReadVarint(const quint8* p, const quint8* end, qint64& value);

    // ---- Record decoding and schema recovery ----
    // Decodes one record: nLocalSize bytes at pPayload (inside a page ending at pPageEnd), then the
    // overflow chain; nPayloadSize is the record's whole size as its cell states it.
    void describeContent(const quint8* pPayload, const quint8* pPageEnd, qint64 nLocalSize, qint64 nPayloadSize,
                         ItemList& items, const QString& strTableName);

    // ---- BLOB values, image files and temporary files ----
    QString GetFormatOfBlob(const quint8* bytes, qint64 length);
    QString GetTempPathW();
    QString writeFileData(const QString& path, const quint8* bytes, qint64 count);
    // Sees every piece of every BLOB or long-text value as it is read (value size, bytes).
    std::function<void(qint64, const quint8*, qint64)> m_fnBlobPieceObserver;

    // ---- Row texts of leaf pages ----
    bool GetDataForLeafNode(const quint8* pPage, qint32 nHeaderOffset, const QString& strTableName,
                            IRecordPane* pDataDlg, qint32 nPageNumber, IProgressBar* pProgress, bool bShowProgress,
                            qint32 nCellCount, IStatusText* pStatusWnd);
    bool IsRowidAliasColumn(bool bByType) const;

    // ---- Deleted rows ----
    // A deleted row travels to its sink as its values, never as a text cut again at line breaks.
    // One value per column, each under its own heading (a value that is not read is empty).
    struct DeletedRow {
        ItemList values;            // typed; the text of each is what the window shows
        int substitutedColumn = -1; // the rowid column, showing the cell's rowid or "NULL" for a lost one
    };
    using DeletedRows = std::vector<DeletedRow>;
    // The deleted rows of a leaf page's freeblock chain.
    DeletedRows ForLeafNodes(const quint8* pPage, qint32 nHeaderOffset);
    DeletedRows GetDeletedItems(const quint8* pPage, qint32 nHeaderOffset);
    // One deleted record: its serial types (record order), the column each value goes to
    // (-1 - column for the rowid column, which shows `rowid`), its values from pValues
    // (nBytesLeft bytes), as a row of nColumns values.
    DeletedRow GetDeletedRowData(const qint64* pSerialTypes, const std::vector<int>& columnOf, const quint8* pValues,
                                 qint64 nBytesLeft, qint32 nColumns, const QString& rowid);
    // The deleted records that still stand in a leaf page's unallocated space.
    DeletedRows ScanFreeSpace(const quint8* pPage, qint32 nHeaderOffset);
    // What the search reads of a leaf page and the table being read; none for another page or a
    // table of no columns.
    std::optional<DeletedSearchInput> DeletedSearchInputFor(const quint8* pPage, qint32 nHeaderOffset);
    // The records the search found in a page, as the rows they show (GetDeletedRowData).
    DeletedRows DeletedRowsOf(const DeletedSearchInput& input, const std::vector<FoundRecord>& found);
    // The deleted-row searches run on every leaf page of a table; off only to measure their cost.
    bool m_bScanDeletedRows = true;

    // ---- Schema entry lookups ----
    QString GetTableInf(const QString& entry, int n);
    QString CreateTable(const QString& entry, int n);
    QString GetTableNameIndex(const QString& entry, int n);
    QString ColumnBracket(const QString& name);
    QString GetSQLiteIndex(const QString& name);
    QString GetSQLiteView(const QString& name);
    QString GetTriggerInfo(const QString& name);
    // The pieces of a table's schema entry read so that commas inside the table's name shift
    // nothing: a table's name and table-name fields are the same text, and its root page is a
    // number; the CREATE text is the rest. Another kind's entry, or one that fits no such reading,
    // gives its fields 2, 3 and 4 onwards, cut at every comma.
    struct TableEntry {
        QString name;
        QString root;
        QString sql;
    };
    TableEntry ReadTableEntry(const QString& entry);
    // The place in the table list of the entry a table of the tree (by the name the working
    // database knows it by) is read from: the entry it was made from, else the first entry whose
    // stored name is exactly that name; -1 when there is none. Looked up in maps, never by a walk
    // over the list.
    qsizetype TableEntryIndex(const QString& name);
    // The working database's record of where a table comes from (no entry: not made from one).
    WorkingDatabase::Source TableSource(const QString& name) const;

    // ---- Working database and table columns ----
    QString CreateDBOpenFilde();
    QString TableName();
    bool GetTableNameSql(sqlite3* db, const char* query);
    bool GetCoulumnSql(sqlite3* db, const QString& tableName);
    // A table whose recovered CREATE text the working database did not run (why: reason) is
    // created from a definition of our own, so it still shows with its rows: its columns as the
    // text lists them, else their names alone, else as many columns as its records hold values.
    // Nothing of the recovered text runs. One deep-log entry says what was done.
    // The table is made under name; with widen, it gets at least as many columns as its widest
    // record holds values (the names the text lacks are "column<n>"). True when it was made.
    bool CreateStandInTable(WorkingDatabase& working, const QString& entry, const QString& sql, const QString& reason,
                            const QString& name, bool widen = false);
    // The definition of our own that the current database's table was created from in its
    // working database, or empty when its recovered text ran there.
    QString StandInDefinition(const QString& table) const;
    // The most values any record of the b-tree rooted at nRootPage holds (0 when none is read).
    qint32 MaxRecordValues(qint32 nRootPage);
    void DeleteTableColumnInfo();
    // The record order of the table whose columns were just read (m_vecRecordColumns, m_bWithoutRowid).
    void ReadRecordOrder(sqlite3* db, const QByteArray& table);
    void DeleteTMPDatabase();

    // ---- Object show and export dispatcher ----
    void FillSQLiteDataInList(const QString& name, IRecordPane* pDataDlg, ITabStrip* pTabDlg, ObjectKind kind,
                              bool bExporting, IProgressBar* pProgress, IStatusText* pStatusWnd, IStopButton* pStop);
    void ShowSQLiteTableData(const QString& name, IRecordPane* pDataDlg, ITabStrip* pTabDlg, IStatusText* pStatusWnd,
                             IProgressBar* pProgress, IStopButton* pStop);
    void ShowSQLiteTextdata(IRecordPane* pDataDlg, ObjectKind kind, const QString& name);

    // ---- Export folder tree and folder clean-up ----
    void SetOutputFolder(const QString& targetFolder, const QString& databaseFileName);
    void CreateSavingFolder(const QString& databaseFileName);
    void DeleteTempWorkFolder();
    void DeleteFolderTree(const QString& folder);

    // ---- Export entries: the three targets below, or m_pExportTarget when a test sets one ----
    bool CreateTableInFile(const QString& tableName);
    bool InsertRowInTable(const ItemList* values, IStatusText* statusWindow, const QString& statusText,
                          const QString& text, const QString& name, bool deleted);
    // The CREATE text of a view, index or trigger as the file holds it (no display line ends).
    QString GetDefinitionForExport(ObjectKind kind, const QString& name);

    // ---- SQLite export target ----
    bool CreateTableInSQLFile(const QString& tableName, const QString& createText);
    // After the rows of a database's tables: every table made from the plain form of its text
    // gets its own text where that stands; with carrySequence the file's sqlite_sequence rows
    // become the export's own, so each AUTOINCREMENT table goes on from the file's value.
    void FinishSqliteTables(bool carrySequence);
    bool CreateViewInSQLite(const QString& name, const QString& createText);
    // Binds one value by its stored type: NULL, integer, real (bit-exact), text (its bytes whole,
    // in the database's encoding), BLOB (its bytes; an empty one stays an empty BLOB). The
    // library's result code.
    int SQLiteBindData(sqlite3_stmt* statement, const ITEM& value, qint32 index);

    // ---- CSV export target ----
    bool WriteTableMetaDataInCSVFile(const QString& name, ObjectKind kind, bool deleted);

    // ---- PDF export target ----
    // The module's text of one row: each column's name, ",", its value and the column token,
    // names and values escaped as pdfwriter/ModuleAbi.h says.
    QString GetRowDataForPDF(const ItemList& values);
    // Unloads the PDF module (after each view, index and trigger, and after a save).
    void FreePdfLibrary();

    // The export files claimed in the current export folder, and the table being exported.
    ExportFileNames m_exportFiles;
    ExportTableFiles m_exportTable;
    // The CSV file the current object's lines go to, held open between lines.
    platform::AppendingFile m_csvFile;

    // ---- What a save did ----
    // Cleared by the Save command before a save; every export writer records into it.
    ExportOutcome m_exportOutcome;
    // The file name of the database whose export folder was made last, and its export database
    // (EXPORT_SQLITE).
    QString m_strSavingDatabase;
    QString m_strExportDbPath;
    // A failed file or folder call of the export, its reason in platform::LastFileError(): one
    // deep-log entry with the system's code and text, and the failure recorded. A failure of the
    // place written to (no space, read-only, no permission, a folder that is gone) ends the save;
    // any other one counts one row as not written whole (rowLevel), or keeps the current object
    // from being written at all. True when the save ended.
    bool ExportFileFailed(const char* method, int line, const QString& action, const QString& path,
                          bool rowLevel = false);
    // A failed SQLite call of the export (rc its result), logged with the library's code and
    // text. A full disk, an I/O error, a read-only or unopenable file ends the save; otherwise
    // the row is counted as refused (rowLevel), or the current object is not saved. action is
    // what the user is told ("Could not write" when empty).
    bool ExportSqliteFailed(const char* method, int line, const char* call, int rc, bool rowLevel,
                            const QString& action = QString());
    // The export database is still where it was opened; a file deleted or moved under the
    // connection ends the save.
    void CheckExportDatabaseFile();
    // Closes the export connection after checking that its file is still in place; any failure
    // is recorded.
    void CloseExportConnection();

    // True when the yield callback asks to stop (no callback: never), and during an export once
    // a failure has ended the save.
    bool Yield() const
    {
        if (m_bExporting && m_exportOutcome.Ended())
            return true;
        if (!m_pfnYield || !m_pfnYield(0, m_pYieldContext))
            return false;
        m_bStopAnswered = true;
        return true;
    }

private:
    // The yield callback answered "stop" since the object being exported began.
    mutable bool m_bStopAnswered = false;
    // The first entry of each stored name in each schema list.
    SchemaNameIndex m_tableNames;
    SchemaNameIndex m_indexNames;
    SchemaNameIndex m_viewNames;
    SchemaNameIndex m_triggerNames;
    // One failure of an export into the outcome and, with its code and reason, the deep log. It
    // ends the save, or counts one row as not written whole with rowRefusal as the reason told,
    // or (no rowRefusal) keeps the current object from being written. Only the first refused
    // rows of an object are logged, the rest are counted. True when it ended the save.
    bool RecordExportFailure(const char* method, int line, const QString& call, bool endsSave, const QString& action,
                             const QString& file, int code, const QString& reason,
                             const QString& rowRefusal = QString());

    friend class RecordDecoder;
    friend class BlobValueWriter;

    // Reads page n (1-based) whole into buffer; false when it is out of range or cannot be read.
    bool ReadPage(qint64 nPage, quint8* buffer) const;
    // Column k is the table's rowid column (its INTEGER PRIMARY KEY, as the library decides it).
    bool IsRowidColumn(int k) const;
    // The rowid column, or -1 when no column is the rowid.
    int RowidColumn() const;
    // Moves a record's values (record order) into column order; scratch is a reused buffer. With
    // defaults, the columns a short record does not reach take them, as far as they are known.
    using ColumnDefaults = std::vector<std::optional<ITEM>>;
    void ArrangeInColumnOrder(ItemList& items, const std::vector<int>& recordPosition, ItemList& scratch,
                              const ColumnDefaults* defaults = nullptr) const;
    // What a record that ends before each column holds there: the column's DEFAULT as the library
    // returns it (its affinity applied), when that is a literal; nothing is run to learn it.
    ColumnDefaults ShortRecordDefaults() const;
    // Per column: its declared type gives it REAL affinity, so an integer stored in it (as the
    // library stores a real without a fraction) reads as a real. Worked out again only when the
    // declared types change, so a page costs a comparison of them.
    const std::vector<bool>& RealAffinityColumns();
    std::vector<bool> m_realColumns;
    QStringList m_realColumnsTypes;
    // Deleted rows of one leaf page, delivered before its live rows.
    void DeliverDeletedRows(const quint8* pPage, qint32 nHeaderOffset, const QString& strTableName,
                            IRecordPane* pDataDlg);
    void DeliverDeletedRow(const DeletedRow& row, const QString& strTableName, IRecordPane* pDataDlg);
    // One value of a deleted record at pos (left bytes remain), typed; moves pos and left past it.
    // NULL and BLOB values show empty, reals with three decimals.
    void DecodeDeletedValue(qint64 serialType, const quint8*& pos, qint64& left, ITEM& value);
    // Text of a deleted record by the database's encoding, up to its first zero, not trimmed.
    QString DecodeDeletedText(const quint8* bytes, qint64 length) const;

    // The export writers' own steps.
    ExportTableFiles& ExportTableFor(const QString& name);
    // The CSV lines of a file, appended through m_csvFile; a failure is recorded.
    bool AppendCsvBytes(const QString& path, const QByteArray& bytes);
    // Why the PDF module did not take a text for path: the save ends when the folder cannot take
    // files; otherwise the row counts as refused.
    void PdfWriteRefused(const QString& path, qsizetype textBytes);
    bool InsertSqliteRow(const ItemList* values, IStatusText* statusWindow, const QString& statusText);
    // The name a rowid table's rowid is inserted under when no column is the rowid: "rowid",
    // "_rowid_" or "oid", whichever no column takes; empty when a column carries it or none is free.
    QString ExplicitRowidName() const;
    bool InsertCsvLine(const ItemList* values, const QString& text, const QString& name, bool deleted);
    QString CsvObjectFile(const QString& name, ObjectKind kind);
    bool InsertPdfRow(const ItemList& values, const QString& name, bool deleted);
    bool InsertPdfObject(const QString& text, const QString& name);
    QString PdfPartPath(ExportTableFiles& table, bool deleted, qint32 part);
    void LoadPdfLibrary();

    // The columns as the deleted-row search judges them, in record order.
    const std::vector<DeletedSearchColumn>& DeletedSearchColumns();
    std::vector<DeletedSearchColumn> m_deletedColumns;
    // What of the column list they were worked out from: each column's type, not-null and
    // primary-key texts, the record order and the table kind.
    QStringList m_deletedColumnsKey;
    std::vector<int> m_deletedRecordColumns;
    bool m_deletedWithoutRowid = false;
};

// One cell of record list 0.
void AddListCellText(int column, IRecordPane* pDataDlg, const QString& text);

// A declared type's affinity, by the library's rules.
ColumnAffinity AffinityOfDeclaredType(const QString& declaredType);

// A value as CSV and PDF exports write it: integers in decimal, reals in the shortest form that
// reads back to the same double (and reads as a real: "5.0"), anything else its text.
QString ExportFieldText(const ITEM& item);
QString FormatShortestDouble(double value);
