// The six text conversions, with their exact results.
#include "fixtures/TestEnvironment.h"
#include "reader/TextConversions.h"

#include <cstring>

namespace {

// Each int is cut to a char, so values up to 0xFF become single bytes and inputs can hold embedded
// zeros.
QByteArray Bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

// Hands the conversion methods unsigned bytes; the pointer stays valid only while the array it
// views lives.
const quint8* U(const QByteArray& b)
{
    return reinterpret_cast<const quint8*>(b.constData());
}

TEST(TextConversions, MultibyteAndCharToString)
{
    CorvanaSQLiteParser engine;
    struct Case {
        QByteArray bytes;
        QString multibyte;  // COnverMultibyteUnicode
        QString charToText; // CharToString
    };
    // Each row gives a byte input and what each of the two methods must return for it; the last
    // row checks that an empty input gives an empty string from both.
    const Case cases[] = {
        {Bytes({0xC3, 0xA9}), QString(QChar(0xE9)), QString::fromUtf16(u"\u00C3\u00A9")},
        {Bytes({0x41, 0x00, 0x42}), "A", "AB"},                    // cut at the zero / odd UTF-16
        {Bytes({0xFF}), QString(QChar(0xFFFD)), QString(QChar(0xFF))},
        {Bytes({0x41, 0x00, 0x42, 0x00}), "A", "AB"},              // UTF-16LE text
        {Bytes({0x41, 0x42}), "AB", "AB"},                         // the ANSI branch
        {Bytes({0x01, 0x01, 0x02, 0x01}), QString::fromUtf16(u"\u0001\u0001\u0002\u0001"),
         QString::fromUtf16(u"\u0001\u0001\u0002\u0001")},         // no zero byte: ANSI, as documented
        {QByteArray(), QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine.COnverMultibyteUnicode(U(c.bytes), qint32(c.bytes.size())), c.multibyte) << c.bytes.toHex().constData();
        EXPECT_EQ(engine.CharToString(U(c.bytes), qint32(c.bytes.size())), c.charToText) << c.bytes.toHex().constData();
    }
    // A null pointer yields an empty string from both methods even when the length claims five
    // bytes.
    EXPECT_EQ(engine.COnverMultibyteUnicode(nullptr, 5), QString());
    EXPECT_EQ(engine.CharToString(nullptr, 5), QString());
    // An odd last byte is a unit of its own: nothing after the given count is read.
    const QByteArray longer = Bytes({0x41, 0x00, 0x42, 0x43});
    EXPECT_EQ(engine.CharToString(U(longer), 3), "AB");
    EXPECT_EQ(engine.COnverMultibyteUnicode(U(longer) + 2, 1), "B");
}

TEST(TextConversions, FreeFunctionsCountTheTerminator)
{
    // Starts at -1 so that a length the call failed to set would show.
    int length = -1;
    MallocBuffer empty = WideToUtf8(u"", &length);
    ASSERT_TRUE(empty);
    // Even an empty input gives a buffer, holding only the terminator, and the length counts that
    // byte.
    EXPECT_EQ(length, 1);
    EXPECT_EQ(empty.get()[0], 0);

    MallocBuffer abc = WideToUtf8(u"abc", &length);
    EXPECT_EQ(length, 4);
    EXPECT_STREQ(abc.get(), "abc");

    // Set to 77 so the failing call below can be seen to leave it alone.
    length = 77;
    EXPECT_FALSE(WideToUtf8(static_cast<const char16_t*>(nullptr), &length));
    EXPECT_EQ(length, 77); // untouched

    MallocBuffer ansi = WideToAnsi(u"\u20ACx\u4E2D", &length);
    // Four counts the three bytes written plus the terminator.
    EXPECT_EQ(length, 4);
    EXPECT_EQ(QByteArray(ansi.get()), QByteArray("\x80x?"));

    EXPECT_EQ(Utf8ToCString(nullptr), QString());
    EXPECT_EQ(Utf8ToCString("gr\xC3\xBC\xC3\x9F"), QString::fromUtf16(u"gr\u00FC\u00DF"));
}

TEST(TextConversions, Utf8ToWideNeedsRoomForTheTerminator)
{
    char16_t target[8];
    // The result is the number of units written, terminator excluded; three units and the
    // terminator fit in seven.
    EXPECT_EQ(CorvanaSQLiteParser::Utf8ToWide("abc", target, 7), 3);
    EXPECT_EQ(std::u16string(target), u"abc");
    EXPECT_EQ(CorvanaSQLiteParser::Utf8ToWide("abcdefg", target, 7), 0); // 7 + terminator does not fit
    // A null source writes nothing and gives 0.
    EXPECT_EQ(CorvanaSQLiteParser::Utf8ToWide(nullptr, target, 7), 0);
}

} // namespace
