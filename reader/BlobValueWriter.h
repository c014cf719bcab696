#pragma once
// One BLOB or long-text value, received piece by piece as the record decoder reads it: shown
// as "Blob", or written to a media file or a temporary file when rows are exported.
#include "reader/CorvanaSQLiteParser.h"

#include <QByteArray>

class BlobValueWriter {
public:
    BlobValueWriter(CorvanaSQLiteParser& engine, qint64 size, bool longText, const QString& strTableName);
    void Piece(const quint8* bytes, qint64 count);
    // False once the value's media folder could not be made (the record ends there).
    bool Ok() const { return m_ok; }
    // The value's text (and temp-file mark) once every piece has arrived.
    void Finish(ITEM& item);

private:
    bool WantsFile() const;
    void ChooseFile();
    QString MediaFilePath(const QString& type);
    void Write(const quint8* bytes, qint64 count);
    void ConvertLongUtf16Text();

    CorvanaSQLiteParser& m_engine;
    qint64 m_size;
    bool m_longText;
    QString m_table;
    bool m_ok = true;
    bool m_chosen = false;
    bool m_toTempFolder = false;
    bool m_writeFailed = false;
    QString m_path;
    QByteArray m_head; // the first bytes, held until the image type can be told
};
