// libFuzzer target: every input is a database file, opened and shown whole.
#include "fuzz/ShowEverything.h"

#include "platform/AppFolders.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

QTemporaryDir* Folder()
{
    static QTemporaryDir* folder = [] {
        auto* dir = new QTemporaryDir;
        QDir().mkpath(dir->filePath("program"));
        QDir().mkpath(dir->filePath("temp"));
        QFile::setPermissions(dir->filePath("temp"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        platform::SetProgramFolderForTests(dir->filePath("program"));
        platform::SetTempRootForTests(dir->filePath("temp"));
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return platform::MbResult::Ok; });
        return dir;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = Folder()->filePath("input.db");
    ShowEverything(path, data, size);
    return 0;
}
