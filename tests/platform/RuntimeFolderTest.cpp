// The per-user folder of the single-instance objects: the fixed place in the temp base when it is
// private and ours, the user's cache folder when anything else holds that name.
#include "fixtures/TestEnvironment.h"
#include "platform/FileSystem.h"
#include "platform/SingleInstanceLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(RuntimeFolder, FallsBackToTheCacheFolderWhenTheFixedPlaceIsNotPrivateAndOurs)
{
    const QString name = QStringLiteral("pramblewick-") + QString::number(::geteuid());
    struct Case {
        const char* what;
        std::function<bool(const QString& fixed)> prepare; // false: cannot be made here
        bool inTmp;
    };
    const Case cases[] = {
        {"missing: made private", [](const QString&) { return true; }, true},
        {"ours and private", [](const QString& fixed) { return ::mkdir(QFile::encodeName(fixed).constData(), 0700) == 0; },
         true},
        {"ours, mode 0755",
         [](const QString& fixed) {
             return ::mkdir(QFile::encodeName(fixed).constData(), 0700) == 0
                 && ::chmod(QFile::encodeName(fixed).constData(), 0755) == 0;
         },
         false},
        {"another user's",
         [](const QString& fixed) {
             // Only a privileged run can give a folder away.
             return ::mkdir(QFile::encodeName(fixed).constData(), 0700) == 0
                 && ::chown(QFile::encodeName(fixed).constData(), 65534, 65534) == 0;
         },
         false},
        {"a link to a private folder of ours",
         [](const QString& fixed) {
             const QString target = fixed + QStringLiteral("-target");
             return ::mkdir(QFile::encodeName(target).constData(), 0700) == 0 && QFile::link(target, fixed);
         },
         false},
        {"a file", [](const QString& fixed) { return QFile(fixed).open(QIODevice::WriteOnly); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        QTemporaryDir home;
        const QString fixed = platform::JoinPath(tmp.path(), name);
        if (!c.prepare(fixed)) {
            std::printf("case not made here: %s\n", c.what);
            continue;
        }
        const mode_t before = ModeOf(fixed);
        const QString chosen = platform::PrivateRuntimeFolderIn(tmp.path(), home.path());
        const QString expected = c.inTmp ? fixed : platform::JoinPath(home.path(), QStringLiteral(".cache/") + name);
        EXPECT_EQ(chosen, expected);
        EXPECT_EQ(ModeOf(chosen) & 0777, 0700u);
        if (!c.inTmp) {
            EXPECT_EQ(ModeOf(fixed), before); // what stands in the temp base is left alone
        }
        // The same user meets the same folder the next time.
        EXPECT_EQ(platform::PrivateRuntimeFolderIn(tmp.path(), home.path()), expected);
    }
}

TEST(RuntimeFolder, EmptyWhenNeitherPlaceCanBeMadeSafe)
{
    QTemporaryDir tmp;
    const QString name = QStringLiteral("pramblewick-") + QString::number(::geteuid());
    QFile(platform::JoinPath(tmp.path(), name)).open(QIODevice::WriteOnly);
    EXPECT_EQ(platform::PrivateRuntimeFolderIn(tmp.path(), QString()), QString());
    QTemporaryDir home;
    QFile(platform::JoinPath(home.path(), QStringLiteral(".cache"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(platform::PrivateRuntimeFolderIn(tmp.path(), home.path()), QString());
}

} // namespace
