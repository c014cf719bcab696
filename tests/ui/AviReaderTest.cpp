// The AVI frame reader: well-formed files of each pixel depth decode to the right pixels, and
// damaged or unsupported files give an empty clip without reading out of bounds.
#include "platform/AviReader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

namespace {

// Builds small AVI files chunk by chunk.
struct AviBuilder {
    // The defaults give a valid clip: two 3 by 2 frames at 24 bits, uncompressed, one video
    // stream, 50000 microseconds per frame.
    int width = 3;
    int height = 2;
    int bitCount = 24;
    quint32 compression = 0;
    quint32 microsPerFrame = 50000;
    int frames = 2;
    QByteArray streamType = "vids";
    QByteArray frameId = "00db";
    bool withMovie = true;
    int paletteColors = 256;
    int paletteWritten = -1; // palette entries really written (-1: all)
    int nesting = 0;         // lists of type "rec " around the frames

    // Writes v low byte first, the order used for every size and field built here.
    static void U32(QByteArray& b, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            b.append(char(v >> (8 * i)));
    }
    static void U16(QByteArray& b, quint16 v)
    {
        b.append(char(v));
        b.append(char(v >> 8));
    }
    // A chunk is its four-byte id, the 32-bit data size (padding not counted) and the data, plus
    // one zero byte when the size is odd, so the next chunk starts at an even offset.
    static QByteArray Chunk(const QByteArray& id, const QByteArray& data)
    {
        QByteArray b = id;
        U32(b, quint32(data.size()));
        b += data;
        if (data.size() & 1)
            b.append('\0');
        return b;
    }
    // A LIST chunk whose data opens with its four-byte type, so its size covers both the type and
    // the body.
    static QByteArray List(const QByteArray& type, const QByteArray& body) { return Chunk("LIST", type + body); }

    // Pixel (x, y) of frame f, as 0xRRGGBB.
    static quint32 Colour(int f, int x, int y) { return quint32((f * 40 + 10) << 16 | (x * 50) << 8 | (y * 90 + 5)); }

    QByteArray Frame(int f) const
    {
        const int h = height < 0 ? -height : height;
        // Rows are padded to whole 32-bit words: 3 pixels at 24 bits are 9 bytes, rounded up to
        // 12.
        const int stride = ((width * bitCount + 31) / 32) * 4;
        QByteArray data(stride * h, '\0');
        for (int row = 0; row < h; ++row) {
            // A positive height stores rows bottom first, so row 0 holds y = h-1; a negative
            // height stores the top row first.
            const int y = height < 0 ? row : h - 1 - row;
            for (int x = 0; x < width; ++x) {
                const quint32 c = Colour(f, x, y);
                char* p = data.data() + row * stride;
                if (bitCount == 8) {
                    p[x] = char((x + y * width) % 256); // palette entry n holds Colour(0, n, 0) below
                } else {
                    const int n = bitCount / 8;
                    // The bytes go low byte first: blue, green, red. At 32 bits the fourth byte
                    // stays zero.
                    p[x * n] = char(c);
                    p[x * n + 1] = char(c >> 8);
                    p[x * n + 2] = char(c >> 16);
                }
            }
        }
        return data;
    }

    QByteArray Build() const
    {
        // The main header holds only the frame time; its other 52 bytes are zero.
        QByteArray avih;
        U32(avih, microsPerFrame);
        avih += QByteArray(52, '\0');
        QByteArray strh = streamType + QByteArray(52, '\0');
        // The 40-byte bitmap header: size, width, height, one plane, bit count, compression, three
        // zeroed fields, colours used and colours important.
        QByteArray strf;
        U32(strf, 40);
        U32(strf, quint32(width));
        U32(strf, quint32(height));
        U16(strf, 1);
        U16(strf, quint16(bitCount));
        U32(strf, compression);
        strf += QByteArray(12, '\0');
        // Colours used is set only for 8-bit clips, so paletteColors can claim more entries than
        // are actually written.
        U32(strf, bitCount == 8 ? quint32(paletteColors) : 0u);
        U32(strf, 0);
        if (bitCount == 8)
            for (int n = 0; n < (paletteWritten < 0 ? paletteColors : paletteWritten); ++n) {
                const quint32 c = Colour(0, n, 0);
                strf.append(char(c));
                strf.append(char(c >> 8));
                strf.append(char(c >> 16));
                strf.append('\0');
            }
        const QByteArray hdrl = List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));
        QByteArray movie;
        for (int f = 0; f < frames; ++f)
            movie += Chunk(frameId, Frame(f));
        // Each pass wraps the frames in one more "rec " list, so nesting 4 puts them four lists
        // below "movi".
        for (int n = 0; n < nesting; ++n)
            movie = List("rec ", movie);
        QByteArray body = "AVI " + hdrl;
        // Without it the file has headers but no frames at all.
        if (withMovie)
            body += List("movi", movie);
        return Chunk("RIFF", body);
    }
};

TEST(AviReader, DecodesEachPixelDepthTopRowFirst)
{
    struct Case {
        int bitCount;
        int height;
    };
    // A negative height must come out the same as a positive one, top row first; the 8-bit case is
    // checked against the palette, which both frames share.
    for (const Case c : {Case {24, 2}, Case {32, 2}, Case {24, -2}, Case {8, 2}}) {
        SCOPED_TRACE(testing::Message() << c.bitCount << " bits, height " << c.height);
        AviBuilder b;
        b.bitCount = c.bitCount;
        b.height = c.height;
        const platform::AviClip clip = platform::ParseAvi(b.Build());
        ASSERT_EQ(clip.frames.size(), 2u);
        EXPECT_EQ(clip.width, 3);
        EXPECT_EQ(clip.height, 2);
        // 50000 microseconds give 50 ms.
        EXPECT_EQ(clip.frameIntervalMs, 50);
        for (int f = 0; f < 2; ++f)
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x) {
                    const quint32 expected = c.bitCount == 8 ? AviBuilder::Colour(0, x + y * 3, 0) : AviBuilder::Colour(f, x, y);
                    // Every pixel comes back opaque, with its alpha byte set to 0xFF.
                    EXPECT_EQ(clip.frames[size_t(f)][size_t(y * 3 + x)], 0xFF000000u | expected);
                }
    }
}

TEST(AviReader, FrameIntervalWithinBoundsAndFramesInNestedLists)
{
    struct Case {
        quint32 microsPerFrame;
        int intervalMs;
    };
    // The interval is the microseconds divided by 1000 and kept within 20 to 1000 ms, with 100 ms
    // where the header gives less than 1 ms: 83333 gives 83, 1000 gives 1 and is raised to 20,
    // 5000000 is lowered to 1000.
    for (const Case c : {Case {0, 100}, Case {999, 100}, Case {1000, 20}, Case {19999, 20}, Case {20000, 20},
                         Case {83333, 83}, Case {1000000, 1000}, Case {5000000, 1000}}) {
        AviBuilder b;
        b.microsPerFrame = c.microsPerFrame;
        // Four nested lists are still read; five are refused in the damaged-file cases below.
        b.nesting = 4; // lists within lists, as deep as a movie may go
        const platform::AviClip clip = platform::ParseAvi(b.Build());
        EXPECT_EQ(clip.frames.size(), 2u);
        EXPECT_EQ(clip.frameIntervalMs, c.intervalMs) << c.microsPerFrame;
    }
}

TEST(AviReader, DamagedOrUnsupportedFilesGiveAnEmptyClip)
{
    struct Case {
        const char* name;
        std::function<QByteArray()> bytes;
    };
    const Case cases[] = {
        {"empty", [] { return QByteArray(); }},
        {"not RIFF", [] { QByteArray b = AviBuilder().Build(); b[0] = 'X'; return b; }},
        {"not AVI", [] { QByteArray b = AviBuilder().Build(); b[8] = 'W'; return b; }},
        {"compressed", [] { AviBuilder b; b.compression = 0x47504A4D; return b.Build(); }},
        {"16 bits", [] { AviBuilder b; b.bitCount = 16; return b.Build(); }},
        {"zero width", [] { AviBuilder b; b.width = 0; return b.Build(); }},
        {"huge width", [] { AviBuilder b; b.width = 100000; b.frames = 0; return b.Build(); }},
        {"audio only", [] { AviBuilder b; b.streamType = "auds"; return b.Build(); }},
        {"no movie list", [] { AviBuilder b; b.withMovie = false; return b.Build(); }},
        {"frames of another stream", [] { AviBuilder b; b.frameId = "01db"; return b.Build(); }},
        {"palette of more than 256 colours", [] { AviBuilder b; b.bitCount = 8; b.paletteColors = 300; return b.Build(); }},
        {"palette larger than its chunk", [] {
             AviBuilder b; b.bitCount = 8; b.paletteWritten = 200; return b.Build();
         }},
        {"zero width with frame data", [] {
             QByteArray b = AviBuilder().Build();
             // Past "strf", its size and the 40 in the header's first field sits the width;
             // zeroing it leaves frame chunks that are still sized for width 3.
             const int at = b.indexOf("strf") + 12;
             b[at] = b[at + 1] = b[at + 2] = b[at + 3] = '\0';
             return b;
         }},
        {"frames nested too deep", [] { AviBuilder b; b.nesting = 5; return b.Build(); }},
        {"movie list past the end the RIFF header gives", [] {
             QByteArray b = AviBuilder().Build();
             // The last LIST is the movie list; taking 8 for the RIFF id and size makes the
             // declared body end exactly where that list begins.
             const quint32 size = quint32(b.lastIndexOf("LIST") - 8);
             for (int i = 0; i < 4; ++i)
                 b[4 + i] = char(size >> (8 * i));
             return b;
         }},
        {"cut inside the header", [] { return AviBuilder().Build().left(60); }},
        {"cut inside the first frame", [] {
             QByteArray b = AviBuilder().Build();
             // Keeps the frame's 8-byte chunk header and 4 of its 12 data bytes.
             return b.left(b.indexOf("00db") + 12);
         }},
        {"chunk size past the end", [] {
             QByteArray b = AviBuilder().Build();
             // The four bytes before "hdrl" are the size of its LIST chunk, set here to
             // 0x7FFFFFFF.
             const int at = b.indexOf("hdrl") - 4;
             b[at] = char(0xFF); b[at + 1] = char(0xFF); b[at + 2] = char(0xFF); b[at + 3] = char(0x7F);
             return b;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.bytes();
        EXPECT_TRUE(platform::ParseAvi(bytes).IsEmpty());
        // Every shorter prefix is read safely and holds no frame either.
        for (qsizetype n = 0; n < bytes.size(); n += 7)
            ASSERT_TRUE(platform::ParseAvi(bytes.left(n)).IsEmpty()) << n << " bytes";
    }
}

TEST(AviReader, AFileCutAnywhereGivesNoFrames)
{
    // The movie list of a cut file runs past the end: it is not read at all.
    const QByteArray avi = AviBuilder().Build();
    // The whole file must give both frames, so the empty results below come from the cut alone.
    ASSERT_EQ(platform::ParseAvi(avi).frames.size(), 2u);
    for (qsizetype n = 0; n < avi.size(); ++n)
        ASSERT_TRUE(platform::ParseAvi(avi.left(n)).IsEmpty()) << n << " bytes";
}

TEST(AviReader, AHostileFileCannotGrowTheClipWithoutBound)
{
    // Many tiny frames: the clip stops at its frame limit.
    AviBuilder b;
    b.width = 1;
    b.height = 1;
    // 5000 one-pixel frames, against a limit of 4096.
    b.frames = 5000;
    const platform::AviClip clip = platform::ParseAvi(b.Build());
    EXPECT_EQ(clip.frames.size(), 4096u);
    // Large frames: the clip stops at its pixel budget.
    b.width = platform::kAviMaxSide;
    b.height = platform::kAviMaxSide;
    b.frames = 5;
    const auto frames = platform::ParseAvi(b.Build()).frames.size();
    // Whole frames are taken until the budget runs out, so the count is the budget divided by one
    // frame's pixels, rounded down.
    EXPECT_EQ(qint64(frames), platform::kAviMaxTotalPixels / (qint64(b.width) * b.height));
}

TEST(AviReader, ShortFramesAreSkippedAndEmptyFramesRepeatThePrevious)
{
    AviBuilder b;
    QByteArray avi = b.Build();
    // Append a short frame and an empty frame inside the movie list by rebuilding it.
    const QByteArray good = AviBuilder::Chunk("00db", b.Frame(0));
    const QByteArray shortFrame = AviBuilder::Chunk("00db", b.Frame(0).chopped(1)); // one byte short
    const QByteArray emptyFrame = AviBuilder::Chunk("00dc", QByteArray());
    // mid(8, ...) keeps "AVI " and the header list but drops the original movie list, which is
    // replaced by one good, one short and one empty frame.
    const QByteArray body =
        avi.mid(8, avi.lastIndexOf("LIST") - 8) + AviBuilder::List("movi", good + shortFrame + emptyFrame);
    const platform::AviClip clip = platform::ParseAvi(AviBuilder::Chunk("RIFF", body));
    // The short frame is dropped and the empty one, though its id is 00dc, repeats the good frame,
    // giving two equal frames.
    ASSERT_EQ(clip.frames.size(), 2u);
    EXPECT_EQ(clip.frames[0], platform::ParseAvi(avi).frames[0]);
    EXPECT_EQ(clip.frames[1], clip.frames[0]);
}

TEST(AviReader, MissingFileGivesAnEmptyClip)
{
    QTemporaryDir dir;
    // A missing file and a folder both give an empty clip.
    EXPECT_TRUE(platform::ReadAviFile(dir.filePath(QStringLiteral("none.avi"))).IsEmpty());
    EXPECT_TRUE(platform::ReadAviFile(dir.path()).IsEmpty());
    // A named pipe in its place neither blocks nor gives frames.
    const QString pipe = dir.filePath(QStringLiteral("pipe.avi"));
    // mkfifo is a POSIX call; opening a pipe that has no writer normally waits, so returning here
    // shows the reader does not wait.
    ASSERT_EQ(::mkfifo(pipe.toUtf8().constData(), 0600), 0);
    EXPECT_TRUE(platform::ReadAviFile(pipe).IsEmpty());
}

} // namespace
