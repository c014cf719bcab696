// The platform layer: text code pages, path components, folder deletion, the private temp
// root, date texts, the pause and GUID texts.
#include "fixtures/DbBuilder.h"
#include "fixtures/TestEnvironment.h"
#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Guid.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(TextCodec, Utf8InvalidBytesBecomeReplacementCharacters)
{
    // 0xC3 0xA9 is the two-byte UTF-8 form of U+00E9, and the lone 0xFF is not valid UTF-8, so it
    // becomes one U+FFFD while the bytes around it survive.
    EXPECT_EQ(platform::Utf8ToUtf16("\xC3\xA9", 2), QString(QChar(0xE9)));
    EXPECT_EQ(platform::Utf8ToUtf16("a\xFF" "b", 3), QString::fromUtf16(u"a\uFFFDb"));
    EXPECT_EQ(platform::Utf16ToUtf8(QString::fromUtf16(u"\u20AC")), QByteArray("\xE2\x82\xAC"));
}

TEST(TextCodec, AnsiIsWindows1252)
{
    struct Case {
        unsigned char byte;
        char16_t ch;
    };
    // Windows-1252 puts the euro sign at 0x80 and U+0178 at 0x9F, while 0x81, which it leaves
    // undefined, maps to U+0081; each case is checked in both directions.
    for (const Case c : {Case {0x41, u'A'}, Case {0x80, 0x20AC}, Case {0x81, 0x0081}, Case {0x9F, 0x0178},
                         Case {0xA0, 0x00A0}, Case {0xE9, 0x00E9}, Case {0xFF, 0x00FF}}) {
        const char b = char(c.byte);
        EXPECT_EQ(platform::AnsiToUtf16(&b, 1), QString(QChar(c.ch))) << int(c.byte);
        EXPECT_EQ(platform::Utf16ToAnsi(QString(QChar(c.ch))), QByteArray(1, b)) << int(c.byte);
    }
    // A character with no Windows-1252 byte becomes a single question mark.
    EXPECT_EQ(platform::Utf16ToAnsi(QString::fromUtf16(u"\u4E2D")), QByteArray("?"));
}

TEST(FileSystem, NamesFromADatabaseBecomeOneSafeComponent)
{
    struct Case {
        QString name;
        QString expected;
    };
    // Slashes, backslashes, colons, controls and each of "<>|?* become an underscore; trailing
    // dots and blanks are trimmed, leading dots are kept, and a name that is empty or only dots
    // becomes "_".
    const Case cases[] = {
        {"Person", "Person"},     {"../x", ".._x"},      {"a/b", "a_b"},   {".", "_"},
        {"..", "_"},              {"", "_"},             {"c:d", "c_d"},   {"a\\b", "a_b"},
        {"tab\there", "tab_here"}, {"trailing. ", "trailing"}, {"q\"<>|?*", "q______"},
        {"del\x7f", "del_"},      {"blank . ", "blank"}, {"dots..", "dots"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::SafePathComponent(c.name), c.expected) << c.name.toStdString();
    // 300 characters take 600 bytes; 127 of them take 254 and a 128th would need 256, so the cut
    // stops at 127 whole characters.
    const QString longName(300, QChar(0x00E9)); // two UTF-8 bytes each
    const QString cut = platform::SafePathComponent(longName);
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_EQ(cut, QString(127, QChar(0x00E9)));
}

TEST(FileSystem, JoiningPaths)
{
    struct Case {
        QString a, b, joined;
    };
    // An empty first part gives the second part alone, and a trailing slash on the first part is
    // not doubled.
    for (const Case& c : {Case {"a", "b", "a/b"}, Case {"a/", "b", "a/b"}, Case {"", "b", "b"}, Case {"/", "b", "/b"}})
        EXPECT_EQ(platform::JoinPath(c.a, c.b), c.joined) << c.a.toStdString();
    EXPECT_EQ(platform::FileNameOf("/x/y.db"), "y.db");
    EXPECT_EQ(platform::FileNameOf("y.db"), "y.db");
}

TEST(FileSystem, TruncatingToUtf8BytesNeverSplitsACharacter)
{
    const QString mixed = QString::fromUtf16(u"a\u00E9\u20AC\U0001F600b"); // 1 + 2 + 3 + 4 + 1 bytes
    // Entry n is how many UTF-16 units fit in n bytes: the euro sign ends at byte 6 and the emoji
    // needs bytes 7 to 10 as two units, so 7 to 9 bytes keep three units and 10 keeps five.
    const int expectedLength[] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3, 5, 6};
    for (int bytes = 0; bytes <= 11; ++bytes)
        EXPECT_EQ(platform::TruncateToUtf8Bytes(mixed, bytes), mixed.left(expectedLength[bytes])) << bytes;
    // 100000 one-byte characters are cut to 255, the byte limit of a component.
    EXPECT_EQ(platform::SafePathComponent(QString(100000, 'x')), QString(255, 'x'));
}

TEST(FileSystem, DeletingATreeNeverFollowsLinks)
{
    TestFolders folders;
    const QString outside = folders.Path("outside");
    QDir().mkpath(outside);
    QFile keep(outside + "/keep.txt");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();

    const QString tree = folders.Path("tree");
    QDir().mkpath(tree + "/sub/.hidden");
    QFile(tree + "/sub/.hidden/f").open(QIODevice::WriteOnly);
    // One link inside the tree points at the outside folder and one at the file in it; deleting
    // the tree must remove the links and leave what they point to.
    QFile::link(outside, tree + "/sub/link-to-outside");
    QFile::link(outside + "/keep.txt", tree + "/file-link");
    platform::DeleteFolderTree(tree);
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));

    // A link in place of the folder itself is removed as a link.
    const QString planted = folders.Path("planted");
    // planted is itself a link to the outside folder, not a folder.
    QFile::link(outside, planted);
    platform::DeleteFolderTree(planted);
    EXPECT_FALSE(QFileInfo(planted).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));

    // Paths that name no folder of their own delete nothing, relative ones included.
    const QString kept = folders.Path("kept");
    QDir().mkpath(kept + "/sub");
    WriteFileBytes(kept + "/sub/f", "f");
    const QString savedCwd = QDir::currentPath();
    // The current folder is moved into kept/sub, so ".", ".." and "./" resolve to kept/sub or
    // kept, the folders holding f.
    ASSERT_TRUE(QDir::setCurrent(kept + "/sub"));
    for (const QString& path : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("./"),
                                kept + "/sub/..", kept + "/.", kept + "/sub/./", folders.Path("missing")}) {
        platform::DeleteFolderTree(path);
        EXPECT_TRUE(QFileInfo::exists(kept + "/sub/f")) << path.toStdString();
    }
    QDir::setCurrent(savedCwd);
}

TEST(FileSystem, FileHelpersNeverWriteThroughALinkAndKeepTheirLimits)
{
    TestFolders folders;
    const QString target = folders.Path("target");
    WriteFileBytes(target, "keep");
    const QString link = folders.Path("link");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(platform::AppendToFile(link, "x", 1));
    EXPECT_EQ(ReadFileBytes(target), QByteArray("keep"));

    const QString file = folders.Path("file");
    ASSERT_TRUE(platform::AppendToFile(file, "abc", 3));
    ASSERT_TRUE(platform::AppendToFile(file, "de", 2));
    QByteArray read;
    // The third argument is a byte limit: the 5-byte file is read under a limit of 5 and refused
    // under a limit of 4.
    EXPECT_TRUE(platform::ReadWholeFile(file, read, 5));
    EXPECT_EQ(read, QByteArray("abcde"));
    EXPECT_FALSE(platform::ReadWholeFile(file, read, 4));
    EXPECT_FALSE(platform::ReadWholeFile(link, read)); // a link is not followed

    // A folder that exists is fine; a file of that name is not a folder.
    EXPECT_TRUE(platform::CreateFolder(folders.Path("made")));
    // CreateFolder accepts a folder that already exists, while CreateNewFolder refuses it.
    EXPECT_TRUE(platform::CreateFolder(folders.Path("made")));
    EXPECT_FALSE(platform::CreateNewFolder(folders.Path("made")));
    EXPECT_FALSE(platform::CreateFolder(file));
}

TEST(FileSystem, ReadOnlyFileRefusesFoldersAndReadsShortAtTheEnd)
{
    TestFolders folders;
    platform::ReadOnlyFile file;
    EXPECT_FALSE(file.Open(folders.Root()));
    EXPECT_FALSE(file.Open(QString()));
    const QString path = folders.Path("ten");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0123456789");
    f.close();
    ASSERT_TRUE(file.Open(path));
    char buf[8] = {};
    EXPECT_EQ(file.Size(), 10);
    // Reading 8 bytes at offset 6 of a 10-byte file returns the 4 that are there, and a read past
    // the end returns 0.
    EXPECT_EQ(file.ReadAt(6, buf, 8), 4);
    EXPECT_EQ(QByteArray(buf, 4), QByteArray("6789"));
    EXPECT_EQ(file.ReadAt(20, buf, 8), 0);
}

TEST(AppFolders, TempRootIsPrivateAndNeverALink)
{
    TestFolders folders;
    // An empty root is set for tests and TMPDIR points at the test folders; both are put back at
    // the end so later tests see their own.
    platform::SetTempRootForTests(QString());
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", folders.Root().toUtf8());

    const QString root = platform::PrivateTempRoot();
    ASSERT_FALSE(root.isEmpty());
    struct stat st {};
    ASSERT_EQ(::lstat(root.toUtf8().constData(), &st), 0);
    // Only the owner's bits may be set, and the owner must be the effective user.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // A folder others may enter is refused, and so is a link in its place, even to a private folder.
    ASSERT_EQ(::chmod(root.toUtf8().constData(), 0755), 0);
    // After chmod 0755 group and others can enter the root, so an empty string comes back.
    EXPECT_TRUE(platform::PrivateTempRoot().isEmpty());
    QDir(root).removeRecursively();
    QDir().mkpath(folders.Path("elsewhere"));
    ASSERT_EQ(::chmod(folders.Path("elsewhere").toUtf8().constData(), 0700), 0);
    QFile::link(folders.Path("elsewhere"), root);
    EXPECT_TRUE(platform::PrivateTempRoot().isEmpty());

    // QFile::remove deletes the link itself and leaves the private folder it pointed to.
    QFile::remove(root);
    qputenv("TMPDIR", savedTmp);
    platform::SetTempRootForTests(folders.TempRoot());
}

TEST(Clock, ExportDateTextDoesNotDependOnTheLocale)
{
    // The day has two digits and the year is cut to two, while hours, minutes and seconds are not
    // padded: 9:04:07 becomes 9.4.7.
    EXPECT_EQ(platform::FormatExportDate({2026, 3, 5, 9, 4, 7}), QStringLiteral("05-Mar-26 9.4.7"));
    EXPECT_EQ(platform::FormatExportDate({2026, 12, 31, 0, 0, 5}), QStringLiteral("31-Dec-26 0.0.5"));
    EXPECT_EQ(platform::FormatExportDate({2009, 1, 10, 23, 59, 59}), QStringLiteral("10-Jan-09 23.59.59"));
}

// The pause keeps asking its keep-alive (the window is pumped) and ends at once when it answers
// "stop"; a pause that ignored the answer would run for a minute and hit the test's time limit.
TEST(Clock, PauseKeepsTheWindowAliveAndEndsAtAStop)
{
    int calls = 0;
    // The keep-alive answers true on its third call, ending the 60-second pause early with true.
    EXPECT_TRUE(platform::PauseKeepingAlive(60000, [&] { return ++calls == 3; }));
    EXPECT_EQ(calls, 3);
    calls = 0;
    // A keep-alive that never asks to stop lets the 50 ms pause run out, which returns false after
    // it has been asked at least twice.
    EXPECT_FALSE(platform::PauseKeepingAlive(50, [&] {
        ++calls;
        return false;
    }));
    EXPECT_GE(calls, 2);
}

TEST(Guid, BothTextForms)
{
    const platform::Guid g {0x0A1B2C3D, 0x0405, 0x0607, {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}};
    // The braced form keeps every leading zero, while the compact form drops the leading zeros of
    // each group and of each byte, so 0A1B2C3D gives A1B2C3D and the bytes 08 09 give 89.
    EXPECT_EQ(platform::GuidBracedText(g), QStringLiteral("{0A1B2C3D-0405-0607-0809-0A0B0C0D0E0F}"));
    EXPECT_EQ(platform::GuidCompactText(g), QStringLiteral("A1B2C3D-405-607-89-ABCDEF"));
    EXPECT_NE(platform::GuidBracedText(platform::NewGuid()), platform::GuidBracedText(platform::NewGuid()));
}

} // namespace
