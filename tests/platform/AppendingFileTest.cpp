// The appending file the CSV export writes its lines through: every byte lands, in order, in the
// file it was meant for, whatever the sizes and however the paths alternate.
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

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

} // namespace
