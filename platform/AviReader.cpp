/*
 * Reads an uncompressed video clip out of a RIFF AVI byte buffer. The top-level chunks are walked
 * once to take the frame format from the header list and to find the first movie list. The movie
 * list is then walked, recursing into nested lists, and the chunks of the chosen video stream are
 * decoded into opaque 32-bit pixels. A pixel budget and a frame cap bound the work, and malformed
 * areas end a walk quietly instead of failing. Only a clip with at least one frame gets its size
 * and frame interval set.
 */
#include "platform/AviReader.h"

#include "platform/FileSystem.h"

#include <cstring>

namespace platform {
namespace {

constexpr int kMaxListDepth = 4;
constexpr qsizetype kMaxFrames = 4096;

quint32 Le32(const char* p)
{
    const auto* b = reinterpret_cast<const quint8*>(p);
    return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
}

quint16 Le16(const char* p)
{
    const auto* b = reinterpret_cast<const quint8*>(p);
    return quint16(b[0] | (b[1] << 8));
}

bool IsFourCC(const char* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

// One chunk inside [begin, end): its id, the start of its data and the data size.
struct Chunk {
    const char* id = nullptr;
    const char* data = nullptr;
    qint64 size = 0;
};

// Walks the chunks of one area, stopping at the first chunk that would run past its end.
template <class Fn>
void ForEachChunk(const char* begin, const char* end, Fn&& fn)
{
    const char* p = begin;
    // Eight bytes hold the id and the little-endian size; fewer left means no further chunk fits.
    while (end - p >= 8) {
        Chunk c;
        c.id = p;
        c.size = qint64(Le32(p + 4));
        c.data = p + 8;
        if (c.size > end - c.data)
            return;
        if (!fn(c))
            return;
        // Data of odd size is followed by a pad byte; a 5-byte chunk moves on by 8 + 5 + 1 = 14
        // bytes.
        const qint64 step = 8 + c.size + (c.size & 1);
        if (step > end - p)
            return;
        p += step;
    }
}

struct Format {
    bool haveVideo = false;
    int streamIndex = -1; // index of the video stream among the streams
    qint32 width = 0;
    qint32 height = 0; // negative: top-down rows
    int bitCount = 0;
    std::vector<quint32> palette;
    quint32 microsPerFrame = 0;
};

bool ReadBitmapInfo(const Chunk& strf, Format& fmt)
{
    if (strf.size < 40)
        return false;
    const char* h = strf.data;
    const quint32 headerSize = Le32(h);
    // The header must fit in the chunk, since the palette is read right after it.
    if (headerSize < 40 || headerSize > quint64(strf.size))
        return false;
    const auto width = qint32(Le32(h + 4));
    const auto height = qint32(Le32(h + 8));
    const int bitCount = Le16(h + 14);
    const quint32 compression = Le32(h + 16);
    const quint32 colorsUsed = Le32(h + 32);
    if (compression != 0)
        return false; // only uncompressed frames
    if (width <= 0 || width > kAviMaxSide || height == 0 || height < -kAviMaxSide || height > kAviMaxSide)
        return false;
    if (bitCount != 8 && bitCount != 24 && bitCount != 32)
        return false;
    fmt.width = width;
    fmt.height = height;
    fmt.bitCount = bitCount;
    fmt.palette.clear();
    if (bitCount == 8) {
        // A colorsUsed of zero means a full 256-entry palette.
        const quint32 count = colorsUsed == 0 ? 256u : colorsUsed;
        if (count > 256u)
            return false;
        const qint64 bytes = qint64(count) * 4;
        if (bytes > strf.size - qint64(headerSize))
            return false;
        const char* q = h + headerSize;
        // The table always has 256 entries, so any 8-bit index is in range; entries past count
        // stay opaque black.
        fmt.palette.resize(256, 0xFF000000u);
        for (quint32 i = 0; i < count; ++i, q += 4) {
            const auto* b = reinterpret_cast<const quint8*>(q);
            // Palette entries are stored blue, green, red, so they are reordered into 0xAARRGGBB
            // with full alpha.
            fmt.palette[i] = 0xFF000000u | (quint32(b[2]) << 16) | (quint32(b[1]) << 8) | b[0];
        }
    }
    return true;
}

void ReadStreamList(const char* begin, const char* end, Format& fmt, int streamIndex)
{
    bool isVideo = false;
    ForEachChunk(begin, end, [&](const Chunk& c) {
        if (IsFourCC(c.id, "strh")) {
            // Each stream header sets whether the format chunk that follows belongs to a video
            // stream; only the first usable video format is taken.
            isVideo = c.size >= 4 && IsFourCC(c.data, "vids");
        } else if (IsFourCC(c.id, "strf") && isVideo && !fmt.haveVideo) {
            if (ReadBitmapInfo(c, fmt)) {
                fmt.haveVideo = true;
                fmt.streamIndex = streamIndex;
            }
        }
        return true;
    });
}

void ReadHeaderList(const char* begin, const char* end, Format& fmt)
{
    int streams = 0;
    ForEachChunk(begin, end, [&](const Chunk& c) {
        if (IsFourCC(c.id, "avih") && c.size >= 4) {
            fmt.microsPerFrame = Le32(c.data);
        } else if (IsFourCC(c.id, "LIST") && c.size >= 4 && IsFourCC(c.data, "strl")) {
            ReadStreamList(c.data + 4, c.data + c.size, fmt, streams);
            // The stream number counts every stream list in order, video or not, because frame
            // chunk ids use that position.
            ++streams;
        }
        return true;
    });
}

bool IsFrameChunk(const char* id, int streamIndex)
{
    if (streamIndex < 0 || streamIndex > 99)
        return false;
    // Stream 1 gives the ids "01db" and "01dc".
    const char tens = char('0' + streamIndex / 10);
    const char ones = char('0' + streamIndex % 10);
    return id[0] == tens && id[1] == ones && id[2] == 'd' && (id[3] == 'b' || id[3] == 'c');
}

struct FrameSink {
    const Format& fmt;
    AviClip& clip;
    qint64 pixelsLeft;
};

void DecodeFrame(const Chunk& c, FrameSink& sink)
{
    const Format& fmt = sink.fmt;
    const qint64 w = fmt.width;
    const qint64 h = fmt.height < 0 ? -qint64(fmt.height) : qint64(fmt.height);
    if (c.size == 0) {
        // A dropped frame: the previous picture stays.
        if (!sink.clip.frames.empty() && sink.pixelsLeft >= w * h) {
            sink.clip.frames.push_back(sink.clip.frames.back());
            sink.pixelsLeft -= w * h;
        }
        return;
    }
    // Rows are padded to a multiple of 4 bytes; a width of 3 at 24 bits gives (72 + 31) / 32 * 4 =
    // 12 bytes.
    const qint64 stride = ((w * fmt.bitCount + 31) / 32) * 4;
    if (c.size < stride * h || sink.pixelsLeft < w * h)
        return; // too short for a whole picture, or over the budget: skipped
    std::vector<quint32> pixels(size_t(w * h));
    for (qint64 row = 0; row < h; ++row) {
        // Rows are stored bottom-up unless the height is negative.
        const qint64 target = fmt.height < 0 ? row : h - 1 - row;
        const auto* src = reinterpret_cast<const quint8*>(c.data + row * stride);
        quint32* dst = pixels.data() + target * w;
        for (qint64 x = 0; x < w; ++x) {
            switch (fmt.bitCount) {
            case 8:
                dst[x] = fmt.palette[src[x]];
                break;
            case 24:
                dst[x] = 0xFF000000u | (quint32(src[3 * x + 2]) << 16) | (quint32(src[3 * x + 1]) << 8) | src[3 * x];
                break;
            default:
                dst[x] = 0xFF000000u | (quint32(src[4 * x + 2]) << 16) | (quint32(src[4 * x + 1]) << 8) | src[4 * x];
                break;
            }
        }
    }
    sink.clip.frames.push_back(std::move(pixels));
    sink.pixelsLeft -= w * h;
}

void ReadMovieList(const char* begin, const char* end, FrameSink& sink, int depth)
{
    if (depth > kMaxListDepth)
        return;
    ForEachChunk(begin, end, [&](const Chunk& c) {
        // Returning false stops this walk once the frame cap is reached.
        if (qsizetype(sink.clip.frames.size()) >= kMaxFrames)
            return false;
        if (IsFourCC(c.id, "LIST") && c.size >= 4)
            ReadMovieList(c.data + 4, c.data + c.size, sink, depth + 1);
        else if (IsFrameChunk(c.id, sink.fmt.streamIndex))
            DecodeFrame(c, sink);
        return true;
    });
}

} // namespace

AviClip ParseAvi(const QByteArray& bytes)
{
    AviClip clip;
    if (bytes.size() < 12 || !IsFourCC(bytes.constData(), "RIFF") || !IsFourCC(bytes.constData() + 8, "AVI "))
        return clip;
    const char* base = bytes.constData();
    const qint64 riffSize = qint64(Le32(base + 4));
    // A declared RIFF size larger than the buffer is cut down to the bytes actually present.
    const char* end = base + qMin(qint64(bytes.size()), 8 + riffSize);

    Format fmt;
    const char* movieBegin = nullptr;
    const char* movieEnd = nullptr;
    ForEachChunk(base + 12, end, [&](const Chunk& c) {
        if (IsFourCC(c.id, "LIST") && c.size >= 4) {
            // Header lists after the first one that gave a video format are ignored, as are movie
            // lists after the first.
            if (IsFourCC(c.data, "hdrl") && !fmt.haveVideo) {
                ReadHeaderList(c.data + 4, c.data + c.size, fmt);
            } else if (IsFourCC(c.data, "movi") && !movieBegin) {
                movieBegin = c.data + 4;
                movieEnd = c.data + c.size;
            }
        }
        return true;
    });
    if (!fmt.haveVideo || !movieBegin)
        return clip;

    // Every decoded or repeated frame takes width times height from this budget.
    FrameSink sink {fmt, clip, kAviMaxTotalPixels};
    ReadMovieList(movieBegin, movieEnd, sink, 0);
    if (clip.frames.empty())
        return clip;
    clip.width = fmt.width;
    clip.height = fmt.height < 0 ? -fmt.height : fmt.height;
    const quint32 ms = fmt.microsPerFrame / 1000;
    // A missing rate gives 100 ms; otherwise the value is held within 20 to 1000 ms, so 40000
    // microseconds gives 40 ms and 5000 gives 20 ms.
    clip.frameIntervalMs = ms == 0 ? 100 : int(qBound(20u, ms, 1000u));
    return clip;
}

AviClip ReadAviFile(const QString& path)
{
    QByteArray bytes;
    // An empty path or a file that cannot be read within the size limit gives an empty clip.
    if (path.isEmpty() || !ReadWholeFile(path, bytes, kAviMaxFileBytes))
        return {};
    return ParseAvi(bytes);
}

} // namespace platform
