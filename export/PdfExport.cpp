// The PDF export target: texts handed to the PDF module, which is loaded at run time from the
// executable's folder; a table's rows roll over to part files at the page limit.
#include "reader/CorvanaSQLiteParser.h"

#include "pdfwriter/ModuleAbi.h"
#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/DeepLog.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace {

constexpr int kPauseEveryRows = 50;
constexpr int kPauseMilliseconds = 5000;
// What a folder must take for the module to go on: a new file of this size, and this much free
// space beside it (a row can add a font's glyphs, and the module keeps the old file's tail until
// the new one is whole).
constexpr qint64 kProbeBytes = 64 * 1024;
constexpr qint64 kReserveBytes = 1024 * 1024;

QString ModulePath()
{
    return platform::JoinPath(platform::ExecutableFolder(), QStringLiteral("Velkmoor.dll"));
}

const char16_t* Utf16(const QString& text)
{
    return reinterpret_cast<const char16_t*>(text.utf16());
}

// A name, value or statement as the module takes it: what would end it early escaped
// (pdfwriter/ModuleAbi.h); anything else, and so every ordinary text, as it stands.
QString EscapedForPdf(const QString& piece, bool columnName)
{
    const QChar escape(kPdfEscape);
    auto escapedAt = [&](qsizetype i) {
        const QChar c = piece[i];
        if (c == escape || (columnName && c == u','))
            return true;
        const QStringView rest = QStringView(piece).mid(i);
        for (const char16_t* token : kPdfEscapedTokens)
            if (c == QChar(token[0]) && rest.startsWith(QStringView(token)))
                return true;
        return false;
    };
    QString out;
    qsizetype copied = 0; // what of piece is in out already
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (!escapedAt(i))
            continue;
        out += QStringView(piece).mid(copied, i - copied);
        out += escape + QString::number(piece[i].unicode()) + QLatin1Char(';');
        copied = i + 1;
    }
    if (copied == 0)
        return piece;
    out += QStringView(piece).mid(copied);
    return out;
}

} // namespace

void CorvanaSQLiteParser::LoadPdfLibrary()
{
    if (m_hPdfLibrary)
        return;
    QString reason;
    m_hPdfLibrary = platform::LoadModule(ModulePath(), &reason);
    const bool complete = m_hPdfLibrary && platform::ModuleSymbol(m_hPdfLibrary, "WriteRowInFile");
    if (!complete && m_bExporting) {
        // Without the module no PDF file can be written at all.
        if (m_hPdfLibrary)
            reason = QStringLiteral("it has no WriteRowInFile");
        WriteDeepLog("CorvanaSQLiteParser::LoadPdfLibrary", __LINE__,
                     QStringLiteral("the PDF module %1 could not be loaded: %2\n").arg(ModulePath(), reason));
        m_exportOutcome.SaveFailed(m_strSavingDatabase, QStringLiteral("Could not load the PDF module"), ModulePath(),
                                   reason);
    }
}

void CorvanaSQLiteParser::PdfWriteRefused(const QString& path, qsizetype textBytes)
{
    // The module's interface says only "not written": the folder is asked why, for the first
    // refusals of an object and then for every 64th, so that a module refusing row after row
    // does not write a probe file per row.
    const qint64 refused = m_exportOutcome.CurrentRefused();
    const QString folder = path.left(path.lastIndexOf(platform::PathSeparator()));
    const int error = refused < 8 || refused % 64 == 0
        ? platform::WhyFolderRefusesWrites(folder, std::max<qint64>(kProbeBytes, 2 * textBytes), kReserveBytes)
        : 0;
    const QString reason = error ? platform::ErrorText(error) : QStringLiteral("the PDF module did not take it");
    RecordExportFailure("CorvanaSQLiteParser::InsertRowInTable", __LINE__, QStringLiteral("WriteRowInFile"),
                        error != 0, QStringLiteral("Could not write"), path, error, reason, reason);
}

void CorvanaSQLiteParser::FreePdfLibrary()
{
    if (m_hPdfLibrary) {
        platform::UnloadModule(m_hPdfLibrary);
        m_hPdfLibrary = nullptr;
    }
}

QString CorvanaSQLiteParser::GetRowDataForPDF(const ItemList& values)
{
    QString result;
    platform::Guarded("CorvanaSQLiteParser::GetRowDataForPDF", __LINE__, [&] {
        // Columns past a short row's values get empty ones; values past the last column are not used.
        const QString separator = QStringLiteral("ColoumSepraterForPDF");
        for (size_t i = 0; i < m_lstColumnInfo.size(); ++i) {
            result += EscapedForPdf(m_lstColumnInfo[i]->m_strName, true);
            result += QLatin1Char(',');
            if (i < values.size())
                result += EscapedForPdf(ExportFieldText(values[i]), false);
            result += separator;
        }
    });
    return result;
}

QString CorvanaSQLiteParser::PdfPartPath(ExportTableFiles& table, bool deleted, qint32 part)
{
    const int k = deleted ? 1 : 0;
    if (table.pdfPart[k] != part || table.pdfPath[k].isEmpty()) {
        const QString folder =
            deleted ? platform::JoinPath(m_strOutputFolder, QStringLiteral("Deleted")) : m_strOutputFolder;
        QString stem = ExportFileStem(table.tableName);
        if (part > 0)
            stem += QStringLiteral("_(%1)").arg(part);
        table.pdfPath[k] = platform::JoinPath(
            folder, m_exportFiles.Claim(folder, stem, QStringLiteral(".pdf"), QStringLiteral("Table\n") + table.tableName));
        table.pdfPart[k] = part;
    }
    return table.pdfPath[k];
}

bool CorvanaSQLiteParser::InsertPdfRow(const ItemList& values, const QString& name, bool deleted)
{
    ExportTableFiles& table = ExportTableFor(name);
    const int k = deleted ? 1 : 0;
    qint32& rowNumber = deleted ? m_nPdfRowsDeleted : m_nPdfRowsActive;
    qint32& part = deleted ? m_nPdfPartDeleted : m_nPdfPartActive;
    const QString pdfText = GetRowDataForPDF(values);
    QString path = PdfPartPath(table, deleted, part);
    LoadPdfLibrary();
    qint32 newFile = 0;
    if (platform::PathExists(path)) {
        const auto pages =
            reinterpret_cast<GetNumberOfPagesFn>(platform::ModuleSymbol(m_hPdfLibrary, "GetNumberOfPages"));
        if ((pages ? pages(Utf16(path)) : 0) >= m_nPdfLimit) {
            newFile = 1;
            ++part;
            path = PdfPartPath(table, deleted, part);
        }
    }
    const auto write = reinterpret_cast<WriteRowInFileFn>(platform::ModuleSymbol(m_hPdfLibrary, "WriteRowInFile"));
    if (!write)
        return false; // the module could not be loaded: that ended the save
    // The pause before every 50th row of a kind, once per row number; the window stays alive
    // through it and a stop ends it, and the export with it.
    if (rowNumber > 0 && rowNumber % kPauseEveryRows == 0 && table.pdfPausedRow[k] != rowNumber) {
        table.pdfPausedRow[k] = rowNumber;
        if (platform::PauseKeepingAlive(kPauseMilliseconds, [this] { return Yield(); }))
            return true;
    }
    if (!write(Utf16(path), Utf16(pdfText), rowNumber, newFile)) {
        PdfWriteRefused(path, pdfText.size() * 3);
        return false;
    }
    ++rowNumber;
    m_exportOutcome.Written();
    return true;
}

bool CorvanaSQLiteParser::InsertPdfObject(const QString& text, const QString& name)
{
    QString title;
    if (m_nObjectKind == OBJKIND_VIEW)
        title = QStringLiteral("View");
    else if (m_nObjectKind == OBJKIND_INDEX)
        title = QStringLiteral("Index");
    else
        title = QStringLiteral("Trigger");
    const QString objectText = title + QStringLiteral(" NameSpecialSeprater") + EscapedForPdf(name, false)
        + QStringLiteral("RowSeprater") + title + QStringLiteral(" SchemaNameSpecialSeprater")
        + EscapedForPdf(text, false);
    const QString path = platform::JoinPath(
        m_strOutputFolder, m_exportFiles.Claim(m_strOutputFolder, ExportFileStem(name), QStringLiteral(".pdf"),
                                               title + QLatin1Char('\n') + name,
                                               QStringLiteral(" (%1)").arg(title.toLower())));
    LoadPdfLibrary();
    const auto write = reinterpret_cast<WriteRowInFileFn>(platform::ModuleSymbol(m_hPdfLibrary, "WriteRowInFile"));
    bool written = false;
    if (write) {
        written = write(Utf16(path), Utf16(objectText), 0, 0) != 0;
        if (written) {
            ++m_nPdfRowsActive;
            m_exportOutcome.Written();
        } else {
            PdfWriteRefused(path, objectText.size() * 3);
        }
    }
    FreePdfLibrary();
    return written;
}
