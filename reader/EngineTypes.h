#pragma once
// Small types shared by the engine and the user interface.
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

// One decoded value of a record. The text is held as UTF-16 code units followed by a zero unit.
struct ITEM {
    QString strText;
    qint32 nCount = 0;
    quint8 bFlag = 0;
    bool bNull = false;     // a real NULL (serial type 0), whatever the text says
    bool bTempFile = false; // strText is the path of a temporary BLOB file this reader wrote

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

// The token that follows every value of a row text.
inline QString RowValueToken()
{
    return QStringLiteral("SpecialSepRatrer");
}
