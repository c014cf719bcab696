/*
 * Appends entries to an hourly deep-log file and turns caught exceptions into such entries.
 * WriteDeepLogEntry builds an entry from the local time, method, line and escaped message, encodes
 * it as UTF-16LE and appends it in one call. LogCaughtFailure chooses the message, either the
 * exception's text or a fallback carrying errno, then passes it on.
 */
#include "platform/DeepLog.h"

#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Opens and closes every entry, so entries stay apart even when a message spans lines.
const QString kDashes = QStringLiteral("------------------------------");

QString EscapeControls(const QString& message)
{
    QString body = message;
    // Only one bare trailing line feed stays literal: "a\n" keeps its feed, while "a\n\n" and
    // "a\r\n" are escaped whole.
    bool keepFinalFeed = body.endsWith(QLatin1Char('\n'))
        && !body.endsWith(QLatin1String("\n\n")) && !body.endsWith(QLatin1String("\r\n"));
    if (keepFinalFeed)
        body.chop(1);
    QString out;
    out.reserve(body.size() + 8);
    for (QChar ch : body) {
        const char16_t u = ch.unicode();
        if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    if (keepFinalFeed)
        out += QLatin1Char('\n');
    return out;
}

} // namespace

QString UnknownFailureText()
{
    return QStringLiteral("There is Unknown exception occured And Error code is") + QString::number(errno);
}

void WriteDeepLogEntry(const char* method, int line, const QString& message)
{
    try {
        const LocalTime now = LocalNow();
        const QString folder = JoinPath(ProgramFolder(), QStringLiteral("DEEP_LOGS"));
        CreateFolder(folder);
        if (!IsFolder(folder))
            return;
        // Fields are not zero-padded, e.g. "2026_3_5_9.txt"; an unreadable time gives
        // "-1_-1_-1_-1.txt".
        const QString file = JoinPath(folder, QStringLiteral("%1_%2_%3_%4.txt")
                                                  .arg(now.year).arg(now.month).arg(now.day).arg(now.hour));
        const QString entry = kDashes + QLatin1Char('\n') + FormatLogDateTime(now) + QLatin1Char('\n')
            + AnsiToUtf16(method, method ? qsizetype(std::strlen(method)) : 0) + QLatin1Char('\n')
            + QString::number(line) + QLatin1Char('\n') + EscapeControls(message) + QLatin1Char('\n') + kDashes
            + QLatin1String("\n\n");
        // UTF-16LE code units, no byte-order mark.
        QByteArray bytes;
        bytes.reserve(entry.size() * 2);
        for (QChar ch : entry) {
            // Low byte first; a surrogate pair goes out as its two code units.
            bytes.append(char(ch.unicode() & 0xFF));
            bytes.append(char(ch.unicode() >> 8));
        }
        AppendToFile(file, bytes.constData(), bytes.size());
    } catch (...) {
        ShowMessageBox(QStringLiteral("Error while writing deep log"));
    }
}

void LogCaughtFailure(const char* method, int line, const char* what)
{
    // Saved before any work, so the fallback text reports errno as it was when the failure was
    // caught.
    const int savedErrno = errno;
    QString message;
    try {
        if (what) {
            message = QString::fromUtf8(what);
        } else {
            errno = savedErrno;
            message = UnknownFailureText();
        }
    } catch (...) {
    }
    // Written even when building the message threw, then with an empty message.
    WriteDeepLogEntry(method, line, message);
}

} // namespace platform
