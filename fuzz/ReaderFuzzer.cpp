// libFuzzer target: every input is a database file, opened and shown whole.
#include "fuzz/ShowEverything.h"

#include "platform/AppFolders.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

// The folders of this process, removed when it ends.
struct Folders {
    QTemporaryDir dir;
    Folders()
    {
        QDir().mkpath(dir.filePath("program"));
        QDir().mkpath(dir.filePath("temp"));
        QFile::setPermissions(dir.filePath("temp"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        platform::SetProgramFolderForTests(dir.filePath("program"));
        platform::SetTempRootForTests(dir.filePath("temp"));
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return platform::MbResult::Ok; });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folders folders;
    static const QString path = folders.dir.filePath("input.db");
    ShowEverything(path, data, size);
    return 0;
}
