// The appending file the CSV export writes its lines through: every byte lands, in order, in the
// file it was meant for, whatever the sizes and however the paths alternate; a failed write leaves
// the file at a whole line and is reported with the system's reason.
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <limits>
#include <unistd.h>

namespace {

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(AppendingFile, EveryPieceLandsInItsOwnFileInOrder)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.csv");
    const QString b = dir.filePath("b.csv");
    QByteArray wantA = "start\n"; // a file that is already there is appended to
    ASSERT_TRUE(platform::WriteNewFile(a, wantA.constData(), wantA.size()));
    QByteArray wantB;

    platform::AppendingFile file;
    // Small lines, a piece larger than what is gathered at once, lines that fill it exactly, and
    // a switch of path in the middle of gathered lines.
    const qsizetype sizes[] = {1, 10, 65535, 1, 200000, 65536, 7, 3, 131072, 2};
    int n = 0;
    for (qsizetype size : sizes) {
        const bool toA = (n++ % 3) != 2;
        QByteArray piece(size, char('a' + n % 26));
        piece.back() = '\n';
        ASSERT_TRUE(file.Append(toA ? a : b, piece.constData(), piece.size()));
        (toA ? wantA : wantB) += piece;
    }
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(Contents(a), wantA);
    EXPECT_EQ(Contents(b), wantB);
    // Closing twice writes nothing more.
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(Contents(a), wantA);
}

TEST(AppendingFile, NeverFollowsALinkInPlaceOfTheFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("target");
    const QString link = dir.filePath("link.csv");
    ASSERT_TRUE(platform::WriteNewFile(target, "keep", 4));
    ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    platform::AppendingFile file;
    EXPECT_FALSE(file.Append(link, "x\n", 2));
    file.Close();
    EXPECT_EQ(Contents(target), QByteArray("keep"));
}

// Fails the write of one file with an error after some of its bytes, from the write'th on.
class WriteFault {
public:
    WriteFault(QString path, int error, int write, qint64 partial)
    {
        platform::SetFileFaultForTests([=, this](platform::FileStep step, const QString& p, qint64& bytes) {
            if (step != platform::FileStep::Write || p != path || ++writes < write)
                return 0;
            bytes = partial;
            return error;
        });
    }
    ~WriteFault() { platform::SetFileFaultForTests({}); }
    int writes = 0;
};

TEST(AppendingFile, AFailedWriteLeavesTheFileAtItsLastWholePieceAndTakesNothingMore)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.csv");
    ASSERT_TRUE(platform::WriteNewFile(a, "head\n", 5));
    const QByteArray line(40000, 'x');
    platform::AppendingFile file;
    {
        // Lines are gathered into writes of up to 64 KiB: the third line writes out the second,
        // and that write stops half way with no space left.
        WriteFault fault(a, ENOSPC, 2, 30000);
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(file.Append(a, (line + '\n').constData(), line.size() + 1));
        EXPECT_FALSE(file.Append(a, (line + '\n').constData(), line.size() + 1));
        EXPECT_EQ(platform::LastFileError(), ENOSPC);
        EXPECT_FALSE(file.Append(a, "more\n", 5)); // the file takes nothing after a failure
        EXPECT_FALSE(file.Close());
        EXPECT_EQ(platform::LastFileError(), ENOSPC);
    }
    // The header and the one piece written whole before the failure; the file ends at a line.
    EXPECT_EQ(Contents(a), "head\n" + line + '\n');
    // A new file after it is written again.
    EXPECT_TRUE(file.Append(a, "next\n", 5));
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(Contents(a).endsWith("\nnext\n"));
}

TEST(AppendingFile, AFileDeletedWhileOpenIsReportedWhenClosed)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.csv");
    platform::AppendingFile file;
    ASSERT_TRUE(file.Append(a, "line\n", 5));
    ASSERT_TRUE(QFile::remove(a));
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(platform::LastFileError(), platform::MissingFileError());
    EXPECT_TRUE(platform::IsStorageFailure(platform::LastFileError()));
}

TEST(WriteNewFile, AFailedWriteLeavesAnEmptyFileAndAppendsLeaveWhatWasThere)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.csv");
    {
        WriteFault fault(a, EIO, 1, 3);
        EXPECT_FALSE(platform::WriteNewFile(a, "header\r\n", 8));
        EXPECT_EQ(platform::LastFileError(), EIO);
        EXPECT_EQ(Contents(a), "");
    }
    ASSERT_TRUE(platform::WriteNewFile(a, "one\n", 4));
    {
        WriteFault fault(a, EDQUOT, 1, 2);
        EXPECT_FALSE(platform::AppendToFile(a, "two\n", 4));
    }
    EXPECT_EQ(Contents(a), "one\n");
}

TEST(FolderRefusesWrites, TellsWhyAFolderTakesNoFiles)
{
    QTemporaryDir dir;
    EXPECT_EQ(platform::WhyFolderRefusesWrites(dir.path(), 64 * 1024, 0), 0);
    EXPECT_EQ(platform::WhyFolderRefusesWrites(dir.filePath("gone"), 1, 0), ENOENT);
    // The probe leaves nothing behind.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    // More free space asked for than any disk has.
    EXPECT_EQ(platform::WhyFolderRefusesWrites(dir.path(), 1, std::numeric_limits<qint64>::max()), ENOSPC);
    platform::SetFileFaultForTests([](platform::FileStep step, const QString&, qint64&) {
        return step == platform::FileStep::OpenForWriting ? EROFS : 0;
    });
    EXPECT_EQ(platform::WhyFolderRefusesWrites(dir.path(), 1, 0), EROFS);
    platform::SetFileFaultForTests({});
}

} // namespace
