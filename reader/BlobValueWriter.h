#pragma once
// One BLOB or long-text value, received piece by piece as the record decoder reads it: shown
// as "Blob", or written to a media file when rows are exported to CSV or PDF with media files.
#include "reader/CorvanaSQLiteParser.h"

#include <QByteArray>

class BlobValueWriter {
public:
    BlobValueWriter(CorvanaSQLiteParser& engine, qint64 size, bool longText, const QString& strTableName);
    // Rows are exported to CSV or PDF with their media files: BLOBs and long texts become files.
    static bool WritesMediaFiles(const CorvanaSQLiteParser& engine);
    // A BLOB a short record takes from its column's DEFAULT gets its media file like a stored one.
    static void WriteDefault(CorvanaSQLiteParser& engine, const QString& strTableName, ITEM& item);
    void Piece(const quint8* bytes, qint64 count);
    // False once the value's media folder could not be made (the record ends there).
    bool Ok() const { return m_ok; }
    // The value's text once every piece has arrived: "Blob", the media file's path, or empty.
    void Finish(ITEM& item);

private:
    void ChooseFile();
    QString MediaFilePath(const QString& type);
    void Write(const quint8* bytes, qint64 count);
    void ConvertLongUtf16Text(bool bigEndian);

    CorvanaSQLiteParser& m_engine;
    qint64 m_size;
    bool m_longText;
    QString m_table;
    bool m_ok = true;
    bool m_chosen = false;
    bool m_writeFailed = false;
    QString m_path;
    QByteArray m_head; // the first bytes, held until the image type can be told
};
