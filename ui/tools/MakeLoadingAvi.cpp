// Writes the progress dialogs' looping animation: a ring of twelve dots with a bright head that
// goes round once a second, as an uncompressed AVI (24-bit bottom-up DIB frames). Run by the
// build; the file lands beside the viewer executable.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The animation is 12 frames of 48 x 48. kMicrosPerFrame = 1000000 / 12 = 83333, so one pass of 12
// frames takes about one second.
constexpr int kSide = 48;
constexpr int kFrames = 12;
constexpr int kDots = 12;
constexpr std::uint32_t kMicrosPerFrame = 1000000 / kFrames;

// An in-memory RIFF writer: numbers are stored little-endian, identifiers as their first four
// characters.
struct Bytes {
    std::vector<unsigned char> data;
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void U16(std::uint16_t v)
    {
        data.push_back(static_cast<unsigned char>(v));
        data.push_back(static_cast<unsigned char>(v >> 8));
    }
    void Id(const char* id) { data.insert(data.end(), id, id + 4); }
    void Raw(const std::vector<unsigned char>& more) { data.insert(data.end(), more.begin(), more.end()); }
    // Opens a chunk and returns where its size goes.
    size_t Open(const char* id)
    {
        Id(id);
        const size_t at = data.size();
        U32(0);
        return at;
    }
    void Close(size_t at)
    {
        // The size counts only the bytes after the size field. An odd size gets one zero pad byte
        // that the size does not include. For example, 5 bytes of content leave size 5 plus one
        // pad byte.
        const auto size = static_cast<std::uint32_t>(data.size() - at - 4);
        for (int i = 0; i < 4; ++i)
            data[at + static_cast<size_t>(i)] = static_cast<unsigned char>(size >> (8 * i));
        if (size & 1)
            data.push_back(0);
    }
};

// One frame, rows bottom-up, BGR.
std::vector<unsigned char> DrawFrame(int frame)
{
    // Each row is rounded up to a multiple of 4 bytes. For 48 pixels, 48 * 24 = 1152 bits, (1152 +
    // 31) / 32 * 4 = 144 bytes, which equals 48 * 3, so there is no row padding.
    const int stride = ((kSide * 24 + 31) / 32) * 4;
    std::vector<unsigned char> pixels(static_cast<size_t>(stride * kSide), 0);
    // The centre is 23.5, the ring radius 17.28 and the dot radius 3.6.
    const double centre = (kSide - 1) / 2.0;
    const double ringRadius = kSide * 0.36;
    const double dotRadius = kSide * 0.075;
    const double pi = std::acos(-1.0);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // White background; each dot is blue, fading with its distance behind the head.
            double r = 255, g = 255, b = 255;
            for (int d = 0; d < kDots; ++d) {
                // The -pi/2 offset puts dot 0 straight above the centre (y grows downward here).
                // Higher d goes clockwise.
                const double angle = 2 * pi * d / kDots - pi / 2;
                const double dx = x - (centre + ringRadius * std::cos(angle));
                const double dy = y - (centre + ringRadius * std::sin(angle));
                const double dist = std::sqrt(dx * dx + dy * dy);
                // Coverage falls off linearly over one pixel at the dot's edge, which gives
                // antialiased dots. Dots never overlap here, so at most one blends into a pixel.
                const double cover = std::fmin(1.0, std::fmax(0.0, dotRadius + 0.5 - dist));
                if (cover <= 0)
                    continue;
                // The head is dot number frame. For example, at frame 0, dot 0 has behind 0 and
                // strength 1, while dot 1 has behind (0 - 1 + 12) % 12 = 11 and strength about
                // 0.22.
                const int behind = (frame - d + kDots) % kDots;
                const double strength = 1.0 - behind / double(kDots) * 0.85;
                const double a = cover * strength;
                r = r * (1 - a) + 26 * a;
                g = g * (1 - a) + 160 * a;
                b = b * (1 - a) + 250 * a;
            }
            // Row y is stored at kSide - 1 - y because DIB rows run bottom-up. The bytes go blue,
            // green, red.
            unsigned char* px = &pixels[static_cast<size_t>((kSide - 1 - y) * stride + x * 3)];
            px[0] = static_cast<unsigned char>(std::lround(b));
            px[1] = static_cast<unsigned char>(std::lround(g));
            px[2] = static_cast<unsigned char>(std::lround(r));
        }
    }
    return pixels;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.avi\n", argv[0]);
        return 2;
    }
    std::vector<std::vector<unsigned char>> frames;
    for (int f = 0; f < kFrames; ++f)
        frames.push_back(DrawFrame(f));
    // Every frame has the same size, 144 * 48 = 6912 bytes.
    const auto frameBytes = static_cast<std::uint32_t>(frames[0].size());

    Bytes out;
    const size_t riff = out.Open("RIFF");
    out.Id("AVI ");
    const size_t hdrl = out.Open("LIST");
    out.Id("hdrl");
    const size_t avih = out.Open("avih");
    out.U32(kMicrosPerFrame);
    out.U32(frameBytes * kFrames); // max bytes per second (rough)
    out.U32(0);                    // padding granularity
    out.U32(0x10);                 // flags: has index
    out.U32(kFrames);
    out.U32(0);                    // initial frames
    out.U32(1);                    // streams
    out.U32(frameBytes);           // suggested buffer size
    // These are the frame width and height, followed by four reserved zero words.
    out.U32(kSide);
    out.U32(kSide);
    for (int i = 0; i < 4; ++i)
        out.U32(0);
    out.Close(avih);
    const size_t strl = out.Open("LIST");
    out.Id("strl");
    const size_t strh = out.Open("strh");
    out.Id("vids");
    out.Id("DIB ");
    out.U32(0);                    // flags
    out.U16(0);                    // priority
    out.U16(0);                    // language
    out.U32(0);                    // initial frames
    out.U32(1);                    // scale
    out.U32(kFrames);              // rate: frames per second = rate / scale
    out.U32(0);                    // start
    out.U32(kFrames);              // length
    out.U32(frameBytes);
    out.U32(0xFFFFFFFFu);          // quality
    out.U32(0);                    // sample size
    out.U16(0);
    out.U16(0);
    out.U16(kSide);
    out.U16(kSide);
    out.Close(strh);
    const size_t strf = out.Open("strf");
    // This is a 40-byte bitmap info header: 48 x 48, one plane, 24 bits, no compression, 6912-byte
    // image, then four zero fields.
    out.U32(40);
    out.U32(kSide);
    out.U32(kSide);
    out.U16(1);
    out.U16(24);
    out.U32(0); // BI_RGB
    out.U32(frameBytes);
    out.U32(0);
    out.U32(0);
    out.U32(0);
    out.U32(0);
    out.Close(strf);
    // The chunks are closed innermost first, so each outer size includes the inner chunks and
    // their pad bytes.
    out.Close(strl);
    out.Close(hdrl);

    const size_t movi = out.Open("LIST");
    out.Id("movi");
    std::vector<std::uint32_t> offsets;
    for (const auto& frame : frames) {
        // Each index offset is measured from the byte after the "movi" identifier (movi + 8), so
        // the first frame's entry is 0.
        offsets.push_back(static_cast<std::uint32_t>(out.data.size() - movi - 4 - 4));
        const size_t chunk = out.Open("00db");
        out.Raw(frame);
        out.Close(chunk);
    }
    out.Close(movi);
    const size_t idx1 = out.Open("idx1");
    for (std::uint32_t offset : offsets) {
        out.Id("00db");
        out.U32(0x10); // key frame
        out.U32(offset);
        out.U32(frameBytes);
    }
    out.Close(idx1);
    // RIFF is closed last, so its size covers the whole file after its size field, including the
    // index.
    out.Close(riff);

    const std::string path = argv[1];
    // The data is written to a ".part" file and renamed only after a complete write and close. Any
    // failure removes the temporary file and returns 1.
    const std::string temp = path + ".part";
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", temp.c_str());
        return 1;
    }
    const bool ok = std::fwrite(out.data.data(), 1, out.data.size(), file) == out.data.size();
    if (std::fclose(file) != 0 || !ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
