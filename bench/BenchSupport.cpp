/*
 * Gives the benchmarks shared timing and setup. Work is timed in wall-clock seconds, and repeated
 * runs are reduced to a median. The program folder, the temp root and message boxes are pointed
 * into a work folder before an engine opens a database with a yield callback that never stops it.
 */
#include "BenchSupport.h"

#include "platform/AppFolders.h"
#include "platform/MessageBox.h"
#include "reader/CorvanaSQLiteParser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

bool NeverStop(int, void*)
{
    return false;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // With an even count this takes the upper of the two middle values: {4,1,3,2} sorts to
    // {1,2,3,4} and gives 3.
    return v[v.size() / 2];
}

double TimeSeconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

void UsePrivateFolders(const QString& work)
{
    const QString temp = QDir(work).filePath(QStringLiteral("temp"));
    platform::SetProgramFolderForTests(work);
    QDir().mkpath(temp);
    // The temp root is readable, writable and searchable by its owner only.
    QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    platform::SetTempRootForTests(temp);
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& r) {
        std::fprintf(stderr, "message box: %s\n", r.text.toUtf8().constData());
        return platform::MbResult::Ok;
    });
}

bool Open(CorvanaSQLiteParser& engine, const QString& path)
{
    engine.m_pfnYield = &NeverStop;
    return engine.AddDatabase(path);
}
