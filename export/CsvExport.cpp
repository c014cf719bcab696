// The CSV export target: one file per table and record kind, one per view, index or trigger,
// in UTF-8 with a byte-order mark. Fields follow RFC 4180: each value is one field, and a table's
// header and rows have the same number of fields; an object's title and text are fields too.
#include "reader/CorvanaSQLiteParser.h"

#include "platform/DeepLog.h"
#include "platform/FileSystem.h"

namespace {

// One field: enclosed in double quotes, its own quotes doubled, when it holds a comma, a double
// quote, CR or LF.
void AppendField(QString& line, QStringView value)
{
    bool quote = false;
    for (QChar c : value)
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
            quote = true;
            break;
        }
    if (!quote) {
        line += value;
        return;
    }
    line += QLatin1Char('"');
    for (QChar c : value) {
        if (c == u'"')
            line += QLatin1Char('"');
        line += c;
    }
    line += QLatin1Char('"');
}

QString FolderFor(const QString& exportFolder, bool deleted)
{
    return deleted ? platform::JoinPath(exportFolder, QStringLiteral("Deleted")) : exportFolder;
}

QString TitleOf(ObjectKind kind)
{
    switch (kind) {
    case OBJKIND_VIEW:
        return QStringLiteral("View");
    case OBJKIND_INDEX:
        return QStringLiteral("Index");
    case OBJKIND_TRIGGER:
        return QStringLiteral("Trigger");
    default:
        return {};
    }
}

// The file of a table's active or deleted rows, claimed once per table.
const QString& TableFile(CorvanaSQLiteParser& engine, ExportTableFiles& table, bool deleted)
{
    QString& path = table.csvPath[deleted ? 1 : 0];
    if (path.isEmpty()) {
        const QString folder = FolderFor(engine.m_strOutputFolder, deleted);
        path = platform::JoinPath(folder, engine.m_exportFiles.Claim(folder, ExportFileStem(table.tableName),
                                                                     QStringLiteral(".csv"),
                                                                     QStringLiteral("Table\n") + table.tableName));
    }
    return path;
}

} // namespace

QString CorvanaSQLiteParser::CsvObjectFile(const QString& name, ObjectKind kind)
{
    const QString title = TitleOf(kind);
    const QString file =
        m_exportFiles.Claim(m_strOutputFolder, ExportFileStem(name), QStringLiteral(".csv"),
                            title + QLatin1Char('\n') + name, QStringLiteral(" (%1)").arg(title.toLower()));
    return platform::JoinPath(m_strOutputFolder, file);
}

bool CorvanaSQLiteParser::WriteTableMetaDataInCSVFile(const QString& name, ObjectKind kind, bool deleted)
{
    if (m_pExportTarget)
        return m_pExportTarget->WriteTableMetaDataInCSVFile(name, kind, deleted);
    platform::Guarded("CorvanaSQLiteParser::WriteTableMetaDataInCSVFile", __LINE__, [&] {
        QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF"); // every file starts with the mark
        QString path;
        if (kind == OBJKIND_TABLE) {
            if (deleted && !m_bExportDeleted)
                return; // deleted rows were not chosen: no file for them
            QString header;
            for (qsizetype i = 0; i < qsizetype(m_lstColumnInfo.size()); ++i) {
                if (i > 0)
                    header += QLatin1Char(',');
                QString field = m_lstColumnInfo[size_t(i)]->m_strName;
                field.replace(QLatin1Char(','), QLatin1Char(' '));
                AppendField(header, field);
            }
            path = TableFile(*this, ExportTableFor(name), deleted);
            bytes += header.toUtf8() + QByteArrayLiteral("\r\n");
        } else if (!TitleOf(kind).isEmpty()) {
            path = CsvObjectFile(name, kind);
            QString title;
            AppendField(title, QString(TitleOf(kind) + QStringLiteral(" Detail")));
            bytes += (title + QStringLiteral("\r\n")).toUtf8();
        } else {
            return;
        }
        const QString open = m_csvFile.Path(); // Close forgets it
        if (!open.isEmpty() && !m_csvFile.Close())
            ExportFileFailed("CorvanaSQLiteParser::WriteTableMetaDataInCSVFile", __LINE__,
                             QStringLiteral("Could not write"), open);
        else if (!m_exportOutcome.CurrentFailed()
                 && !platform::WriteNewFile(path, bytes.constData(), bytes.size()))
            ExportFileFailed("CorvanaSQLiteParser::WriteTableMetaDataInCSVFile", __LINE__,
                             QStringLiteral("Could not write"), path);
        m_bCsvBomWritten = true;
    });
    return true;
}

bool CorvanaSQLiteParser::AppendCsvBytes(const QString& path, const QByteArray& bytes)
{
    const QString action = QStringLiteral("Could not write");
    // The file held open is finished before another one is begun: its failure is its own.
    const QString previous = m_csvFile.Path();
    if (!previous.isEmpty() && previous != path && !m_csvFile.Close()) {
        ExportFileFailed("CorvanaSQLiteParser::InsertRowInTable", __LINE__, action, previous);
        return false;
    }
    if (!m_csvFile.Append(path, bytes.constData(), bytes.size())) {
        ExportFileFailed("CorvanaSQLiteParser::InsertRowInTable", __LINE__, action, path);
        return false;
    }
    m_exportOutcome.Written();
    return true;
}

bool CorvanaSQLiteParser::InsertCsvLine(const ItemList* values, const QString& text, const QString& name,
                                        bool deleted)
{
    QString path;
    QString line;
    if (m_nObjectKind == OBJKIND_TABLE) {
        path = TableFile(*this, ExportTableFor(name), deleted);
        // One field per value, then empty ones up to as many fields as the header.
        qsizetype fields = 0;
        for (; values && fields < qsizetype(values->size()); ++fields) {
            if (fields > 0)
                line += QLatin1Char(',');
            AppendField(line, ExportFieldText((*values)[size_t(fields)]));
        }
        for (; fields < qsizetype(m_lstColumnInfo.size()); ++fields)
            if (fields > 0)
                line += QLatin1Char(',');
        if (line.isEmpty())
            line = QStringLiteral("\"\""); // one empty field, not a blank line that readers skip
        line += QLatin1Char('\n');
    } else {
        path = CsvObjectFile(name, m_nObjectKind);
        AppendField(line, text);
    }
    return AppendCsvBytes(path, line.toUtf8());
}
