// The deep log: exact file names and bytes, appending, the failure guard.
#include "fixtures/TestEnvironment.h"
#include "platform/Clock.h"
#include "platform/DeepLog.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <stdexcept>

namespace {

class DeepLog : public testing::Test {
protected:
    TestFolders folders;
    // The lambda reads this member through this, so a test can assign a new value and move the
    // clock to another hour.
    platform::LocalTime now {2026, 3, 5, 9, 4, 7};

    void SetUp() override
    {
        platform::SetClockForTests([this] { return now; });
    }
    void TearDown() override { platform::SetClockForTests({}); }

    QByteArray LogBytes(const QString& name) const
    {
        QFile f(folders.ProgramFolder() + "/DEEP_LOGS/" + name);
        // A missing log file gives an empty array, so the comparison fails instead of crashing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QByteArray Utf16(const QString& s)
    {
        QByteArray b;
        // Writes each UTF-16 unit low byte first, with no byte-order mark. For example, é (U+00E9)
        // becomes E9 00.
        for (QChar c : s) {
            b.append(char(c.unicode() & 0xFF));
            b.append(char(c.unicode() >> 8));
        }
        return b;
    }
    static QString Entry(const QString& method, int line, const QString& message,
                         const QString& date = QStringLiteral("05-Mar-2026 09:04:07"))
    {
        const QString dashes(30, QLatin1Char('-'));
        // An entry is: a line of 30 dashes, the date, the method, the line number, the message,
        // the dashes again, then an empty line.
        return dashes + "\n" + date + "\n" + method + "\n" + QString::number(line) + "\n" + message + "\n" + dashes
            + "\n\n";
    }
};

TEST_F(DeepLog, EntriesAreUtf16WithoutMarkAndAppendedPerHour)
{
    CorvanaSQLiteParser::WriteDeepLog("CorvanaSQLiteParser::GettableName", 42, QString::fromUtf16(u"first \u00E9"));
    CorvanaSQLiteParser::WriteDeepLog("CorvanaSQLiteParser::GettableName", 43, QString());
    // The file name is built from the clock's year, month, day and hour, without zero padding.
    EXPECT_EQ(LogBytes("2026_3_5_9.txt"),
              Utf16(Entry("CorvanaSQLiteParser::GettableName", 42, QString::fromUtf16(u"first \u00E9"))
                    + Entry("CorvanaSQLiteParser::GettableName", 43, QString())));

    // The next hour has a file of its own; the name and the date line come from one reading.
    now = {2026, 11, 30, 23, 59, 59};
    CorvanaSQLiteParser::WriteDeepLog("M", 1, "x");
    EXPECT_EQ(LogBytes("2026_11_30_23.txt"), Utf16(Entry("M", 1, "x", "30-Nov-2026 23:59:59")));
}

TEST_F(DeepLog, GuardLogsOnceAndGoesOn)
{
    // A thrown std::exception is logged with its what() text, and Guarded returns false.
    const bool ran = platform::Guarded("CorvanaSQLiteParser::Test", 7, [] { throw std::runtime_error("boom"); });
    EXPECT_FALSE(ran);
    // The unknown-exception message ends with errno, so it is set to 0 to fix that number.
    errno = 0;
    platform::Guarded("CorvanaSQLiteParser::Test", 8, [] { throw 42; });
    // A callable that does not throw logs nothing, and Guarded returns true.
    EXPECT_TRUE(platform::Guarded("CorvanaSQLiteParser::Test", 9, [] {}));
    EXPECT_EQ(LogBytes("2026_3_5_9.txt"),
              Utf16(Entry("CorvanaSQLiteParser::Test", 7, "boom")
                    + Entry("CorvanaSQLiteParser::Test", 8,
                            "There is Unknown exception occured And Error code is0")));
}

TEST_F(DeepLog, ControlAndLineSeparatorCharactersAreEscaped)
{
    struct Case {
        QString message;
        QString logged;
    };
    // U+2028, U+2029, C1 controls, tab, DEL, CR and LF become escapes, while NBSP stays as it is.
    // A single trailing newline is kept raw, but two trailing newlines are both escaped.
    const Case cases[] = {
        {QString::fromUtf16(u"a\u2028b\u2029c"), "a\\u2028b\\u2029c"},
        {QString::fromUtf16(u"c1 \u0085\u009f \u00a0"), QString::fromUtf16(u"c1 \\u0085\\u009f \u00a0")},
        {"tab\there\x7f", "tab\\there\\u007f"},
        {"ends\r\n", "ends\\r\\n"},
        {"two\n\n", "two\\n\\n"},
        {"one\n", "one\n"},
    };
    QString expected;
    for (const Case& c : cases) {
        CorvanaSQLiteParser::WriteDeepLog("M", 2, c.message);
        expected += Entry("M", 2, c.logged);
    }
    // Reads the bytes back as UTF-16 units, half as many units as bytes, so the expected text can
    // be compared as a QString.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(LogBytes("2026_3_5_9.txt").constData()),
                                 LogBytes("2026_3_5_9.txt").size() / 2),
              expected);
}

TEST_F(DeepLog, TextFromADatabaseCannotForgeEntries)
{
    const QString forged = "name\n------------------------------\n01-Jan-2000 00:00:00\nFake\r\x01";
    CorvanaSQLiteParser::WriteDeepLog("M", 1, "SQL error: " + forged + "\n");
    // Every newline, CR and control byte inside the forged text is escaped, so it stays on one
    // message line. Only the final newline is kept raw.
    EXPECT_EQ(LogBytes("2026_3_5_9.txt"),
              Utf16(Entry("M", 1,
                          "SQL error: name\\n------------------------------\\n01-Jan-2000 00:00:00\\nFake\\r\\u0001\n")));
}

} // namespace
