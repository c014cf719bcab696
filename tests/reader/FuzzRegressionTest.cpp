// Every input the fuzzer ever found failing (fuzz/regressions) is opened and shown whole again;
// a crash, a sanitizer report or a hang fails the suite.
#include "fixtures/TestEnvironment.h"
#include "fuzz/ShowEverything.h"

#include <QDir>
#include <QFile>

namespace {

TEST(FuzzRegressions, EveryFoundInputIsShownWhole)
{
    TestFolders folders;
    MessageBoxRecorder boxes;
    const QDir dir(QStringLiteral(PSV_FUZZ_REGRESSIONS));
    const QStringList inputs = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& name : inputs) {
        if (name == QLatin1String("README"))
            continue;
        SCOPED_TRACE(name.toStdString());
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ShowEverything(folders.Path("input.db"), reinterpret_cast<const unsigned char*>(bytes.constData()),
                       size_t(bytes.size()));
    }
}

} // namespace
