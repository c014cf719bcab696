#pragma once
// What one save did: for every object it was asked to write, whether the object was written
// whole, the rows its target refused, and the failure that ended the save, if one did. The
// engine records; the user interface turns it into text when the save has ended.
#include "reader/EngineTypes.h"

#include <QString>

#include <optional>
#include <set>
#include <utility>
#include <vector>

class ExportOutcome {
public:
    enum class State { Complete, Partial, NotSaved };
    // Rows refused per object that get a deep-log entry of their own; the rest are counted.
    static constexpr qint64 kLoggedRefusals = 20;

    // A failed write or call: what was tried, on which file or folder, and the system's reason.
    struct Failure {
        QString database;                // the file name of the database being saved
        QString object;                  // empty when no object was being written
        ObjectKind kind = OBJKIND_OTHER;
        QString action;                  // "Could not write", "Could not create the folder", ...
        QString file;
        QString reason;
    };

    struct Object {
        QString database;
        QString name;
        ObjectKind kind = OBJKIND_OTHER;
        bool walked = false;             // its walk reached the end, with no stop and no failure
        qint64 written = 0;              // rows and definitions its target took
        qint64 refused = 0;              // rows its target refused
        QString firstRefusal;            // the reason of the first refused row
        std::optional<Failure> failure;  // what kept it from being written whole
        State GetState() const;
    };

    // A new save begins: nothing is recorded.
    void Clear();

    // The object whose rows and definitions are written next; database is its file name.
    void BeginObject(const QString& database, const QString& name, ObjectKind kind);
    // Its walk has ended; walkedToEnd when no stop and no failure cut it short.
    void EndObject(bool walkedToEnd);
    // An object of the save that was not written at all, and why.
    void NotSaved(const QString& database, const QString& name, ObjectKind kind, const QString& reason);

    // One row or definition reached the target.
    void Written()
    {
        if (m_current)
            ++m_current->written;
    }
    // One row was refused by the target; the save goes on. The count of refusals of the
    // current object so far.
    qint64 Refused(const QString& reason);
    // The current object cannot be written whole (its file or its table could not be made);
    // the save goes on with the next object.
    void ObjectFailed(const QString& action, const QString& file, const QString& reason);
    // A failure that makes the rest of the save pointless: the save ends. The first one counts.
    void SaveFailed(const QString& database, const QString& action, const QString& file, const QString& reason);

    // The rows of the current object refused so far.
    qint64 CurrentRefused() const { return m_current ? m_current->refused : 0; }
    // The current object's own failure is recorded: nothing more is written for it.
    bool CurrentFailed() const { return m_current && m_current->failure.has_value(); }
    // A failure ended the save.
    bool Ended() const { return m_fatal.has_value(); }
    const std::optional<Failure>& SaveFailure() const { return m_fatal; }
    const std::vector<Object>& Objects() const { return m_objects; }
    // Every object recorded was written whole and nothing ended the save.
    bool AllComplete() const;

    // True the first time a message of this kind is asked for about this folder in the save.
    bool FirstMessage(const QString& kind, const QString& folder);

private:
    std::vector<Object> m_objects;
    Object* m_current = nullptr; // into m_objects, between BeginObject and EndObject
    std::optional<Failure> m_fatal;
    std::set<std::pair<QString, QString>> m_messages;
};
