#pragma once
// Small types shared by the engine and the user interface.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <vector>

// Kind of the object being shown or exported.
enum ObjectKind : quint8 {
    OBJKIND_TABLE = 8,
    OBJKIND_VIEW = 9,
    OBJKIND_INDEX = 10,
    OBJKIND_TRIGGER = 11,
    OBJKIND_OTHER = 12,
};

// Export type chosen in the Export dialog.
enum ExportType : qint32 {
    EXPORT_SQLITE = 0,
    EXPORT_CSV = 1,
    EXPORT_PDF = 2,
    EXPORT_NONE = 3,
};

// Text encoding of a database (header bytes 56-59).
enum TextEncoding : quint32 {
    TEXTENC_UTF8 = 1,
    TEXTENC_UTF16LE = 2,
    TEXTENC_UTF16BE = 3,
};

// Asked at every loop point of a long walk; true means "stop".
using YieldCallback = bool (*)(int code, void* context);

// How a value is stored in its record: the serial type's class.
enum class StoredType : quint8 {
    Null,
    Integer,
    Real,
    Text,
    Blob,
};

// One decoded value of a record: its stored type and exact value, and the text it shows as.
struct ITEM {
    // In the window: the documented display (integers in decimal, reals "%f", texts trimmed,
    // "Blob", "NULL"). While rows are exported: a text whole (CSV, PDF), the path of a BLOB's or
    // long text's media file (or empty when none is written), "NULL" for a NULL. Integers and reals
    // of exported rows carry no text: their field is made from the number.
    QString strText;
    qint32 nCount = 0;
    quint8 bFlag = 0;
    StoredType eType = StoredType::Null;
    qint64 nInteger = 0;
    double dReal = 0;
    // Exported to SQLite: a text's bytes whole, in the database's text encoding, and a BLOB's
    // bytes (an empty BLOB is an empty array that is not null).
    QByteArray baExact;

    // A real NULL (serial type 0), whatever the text says.
    bool IsNull() const { return eType == StoredType::Null; }
    // The text's UTF-16 code units, zero-terminated; null for an empty text.
    const char16_t* pData() const
    {
        return strText.isEmpty() ? nullptr : reinterpret_cast<const char16_t*>(strText.utf16());
    }
    // Length of the text in bytes (two per code unit), without the terminator.
    quint32 nLength() const { return quint32(strText.size()) * 2u; }
};

// The values of one row, in record order. Cleared as soon as the row has reached its sink.
using ItemList = std::vector<ITEM>;

// Offset and extent of one cell of the leaf page being turned into rows.
struct SQLiteRowOffset {
    quint32 nCellOffset = 0;
    qint32 nCellExtent = 0;
};
