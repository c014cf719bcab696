#pragma once
// One instance of the program per user. The first instance holds a lock that the kernel keeps
// for it (so a crash leaves no stale lock) and runs a watcher thread with a local server in the
// user's private run-time folder; a later instance finds the lock taken, hands its command
// line (at most 512 bytes) to the watcher and reports that another instance runs. The watcher
// then brings the first instance's main window to the front; it acts on nothing else.
#include <QString>

#include <memory>

class CSingleInstanceImpl;

class CSingleInstance {
public:
    CSingleInstance();
    virtual ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // False only when another instance holds the lock; true in the first instance (the watcher
    // runs) and when no lock can be had at all (the program then runs without the guard).
    bool Create(const QString& name);

    // Called on the watcher thread when a later instance has started; raises the application's
    // main window on the user-interface thread. The command line is not used.
    virtual void WakeUp(const QString& commandLine);

    // Ends the watcher thread. A class that overrides WakeUp calls it from its own destructor,
    // so no wake-up reaches an object that is being destroyed.
    void StopWatching();

    // The size of the block a later instance hands over.
    static constexpr int kBlockBytes = 512;

private:
    std::unique_ptr<CSingleInstanceImpl> m_pImpl;
};
