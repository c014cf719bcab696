/*
 * Keeps the outcome of one save: a record per object, a pointer to the one being written, the
 * first failure that ended the save, and which messages were already given. Calls go BeginObject,
 * then Written, Refused or ObjectFailed, then EndObject.
 */
#include "export/ExportOutcome.h"

ExportOutcome::State ExportOutcome::Object::GetState() const
{
    // Example: an object that walked to the end with 10 rows written and 1 refused is Partial.
    // With 0 written it would be NotSaved.
    if (walked && !failure && refused == 0)
        return State::Complete;
    return written > 0 ? State::Partial : State::NotSaved;
}

void ExportOutcome::Clear()
{
    m_objects.clear();
    m_current = nullptr;
    m_fatal.reset();
    m_messages.clear();
}

void ExportOutcome::BeginObject(const QString& database, const QString& name, ObjectKind kind)
{
    // m_current points into the vector, and push_back may move its elements, so the pointer is set
    // again to the new back.
    m_current = nullptr;
    Object object;
    object.database = database;
    object.name = name;
    object.kind = kind;
    m_objects.push_back(std::move(object));
    m_current = &m_objects.back();
}

void ExportOutcome::EndObject(bool walkedToEnd)
{
    // A walk cut short by a save-ending failure never counts as walked.
    if (m_current)
        m_current->walked = walkedToEnd && !Ended();
    m_current = nullptr;
}

void ExportOutcome::NotSaved(const QString& database, const QString& name, ObjectKind kind, const QString& reason)
{
    BeginObject(database, name, kind);
    ObjectFailed(QString(), QString(), reason);
    EndObject(false);
}

qint64 ExportOutcome::Refused(const QString& reason)
{
    if (!m_current)
        return 0;
    // Only the first refusal's reason is kept. A third refusal returns 3.
    if (m_current->refused++ == 0)
        m_current->firstRefusal = reason;
    return m_current->refused;
}

void ExportOutcome::ObjectFailed(const QString& action, const QString& file, const QString& reason)
{
    if (!m_current || m_current->failure)
        return;
    m_current->failure = Failure {m_current->database, m_current->name, m_current->kind, action, file, reason};
}

void ExportOutcome::SaveFailed(const QString& database, const QString& action, const QString& file,
                               const QString& reason)
{
    if (m_fatal)
        return;
    Failure failure {database, QString(), OBJKIND_OTHER, action, file, reason};
    // The save's failure is also recorded as the current object's failure, so CurrentFailed stops
    // further writes for it.
    if (m_current) {
        failure.database = m_current->database;
        failure.object = m_current->name;
        failure.kind = m_current->kind;
        if (!m_current->failure)
            m_current->failure = failure;
    }
    m_fatal = std::move(failure);
}

bool ExportOutcome::AllComplete() const
{
    if (m_fatal)
        return false;
    for (const Object& object : m_objects)
        if (object.GetState() != State::Complete)
            return false;
    return true;
}

bool ExportOutcome::FirstMessage(const QString& kind, const QString& folder)
{
    // The pair is new only on its first request.
    return m_messages.emplace(kind, folder).second;
}
