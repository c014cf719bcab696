/*
 * Turns the engine's ExportOutcome into the text shown when a save ends. SaveFailureMessage gives
 * one message for the failure that stopped a save. SaveCompletionText gives either a success line
 * or a report that lists each object under "Not saved whole" with a short reason, or under "Saved
 * whole". The helpers build an object's label ("database: kind name") and choose its reason.
 */
#include "ui/SaveReport.h"

#include "platform/FileSystem.h"

#include <QStringList>

namespace ui {
namespace {

QString KindWord(ObjectKind kind)
{
    switch (kind) {
    case OBJKIND_TABLE:
        return QStringLiteral("table");
    case OBJKIND_VIEW:
        return QStringLiteral("view");
    case OBJKIND_INDEX:
        return QStringLiteral("index");
    case OBJKIND_TRIGGER:
        return QStringLiteral("trigger");
    default:
        // A kind outside the four gives an empty word, so the label reads, for example, "alpha.db:
        // people" with two spaces.
        return QString();
    }
}

// "alpha.db: table people".
QString Label(const QString& database, ObjectKind kind, const QString& name)
{
    return database + QStringLiteral(": ") + KindWord(kind) + QLatin1Char(' ') + name;
}

// Why an object is not whole, in a few words.
QString Why(const ExportOutcome::Object& object, bool stopped)
{
    // Reasons are tried in this order: a recorded failure, refused rows, a stop after some rows, a
    // stop before any row, and otherwise an unfinished write.
    if (const auto& failure = object.failure) {
        if (failure->action.isEmpty())
            return failure->reason;
        return failure->action + QLatin1Char(' ') + platform::FileNameOf(failure->file) + QStringLiteral(": ")
            + failure->reason;
    }
    // For example, refused = 3 gives "3 rows not written: " followed by firstRefusal, while
    // refused = 1 uses the singular "row".
    if (object.refused > 0)
        return QStringLiteral("%1 %2 not written: %3")
            .arg(object.refused)
            .arg(object.refused == 1 ? QStringLiteral("row") : QStringLiteral("rows"))
            .arg(object.firstRefusal);
    if (stopped && object.written > 0)
        return QStringLiteral("stopped after %1 %2")
            .arg(object.written)
            .arg(object.written == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
    if (stopped)
        return QStringLiteral("not begun");
    return QStringLiteral("not written to its end");
}

} // namespace

QString SaveFailureMessage(const ExportOutcome::Failure& failure)
{
    // When no object is named, the failure is placed at the database alone; otherwise it reads,
    // for example, table "people" of alpha.db.
    const QString where = failure.object.isEmpty()
        ? failure.database
        : QStringLiteral("%1 \"%2\" of %3").arg(KindWord(failure.kind), failure.object, failure.database);
    return QStringLiteral("Saving stopped at %1.\n%2 %3:\n%4").arg(where, failure.action, failure.file, failure.reason);
}

QString SaveCompletionText(const ExportOutcome& outcome, bool stopped)
{
    // The short success line needs both no stop and every object complete, so a stop with every
    // object whole still gets the full report.
    if (!stopped && outcome.AllComplete())
        return QStringLiteral("saving done successfully...");
    QStringList lines;
    // A recorded save failure sets the heading even when stopped is false.
    if (const auto& failure = outcome.SaveFailure()) {
        lines << QStringLiteral("Saving failed and was stopped:")
              << failure->action + QLatin1Char(' ') + failure->file + QLatin1Char(':') << failure->reason;
    } else if (stopped) {
        lines << QStringLiteral("Saving was stopped.");
    } else {
        lines << QStringLiteral("Saving done, but not everything was saved whole.");
    }
    QStringList whole;
    QStringList notWhole;
    for (const ExportOutcome::Object& object : outcome.Objects()) {
        const QString label = QStringLiteral("  ") + Label(object.database, object.kind, object.name);
        if (object.GetState() == ExportOutcome::State::Complete)
            whole << label;
        else
            notWhole << label + QStringLiteral(" - ") + Why(object, stopped);
    }
    // When Ended() is true, a closing entry covers the checked objects not listed above.
    if (outcome.Ended())
        notWhole << (notWhole.isEmpty() ? QStringLiteral("  every checked object")
                                        : QStringLiteral("  and every checked object after it"));
    // Objects not saved whole are listed before those saved whole, and each section starts after a
    // blank line.
    if (!notWhole.isEmpty())
        lines << QString() << QStringLiteral("Not saved whole:") << notWhole;
    if (!whole.isEmpty())
        lines << QString() << QStringLiteral("Saved whole:") << whole;
    return lines.join(QLatin1Char('\n'));
}

} // namespace ui
