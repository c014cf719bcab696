// The module's two entry points. Nothing escapes them: every failure is a 0.
#include "Document.h"
#include "Layout.h"
#include "PdfReader.h"
#include "Text.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ModuleAbi.h"

#include <type_traits>

#define PDFW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::size_t kMaxPathUnits = 32768;
constexpr std::size_t kMaxTextUnits = std::size_t(64) << 20;

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

std::u32string titleOf(std::u32string_view path)
{
    std::size_t slash = path.rfind(U'/');
    std::u32string name(slash == std::u32string_view::npos ? path : path.substr(slash + 1));
    if (name.size() > 4) {
        std::u32string ext = name.substr(name.size() - 4);
        for (char32_t& c : ext)
            if (c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
        if (ext == U".pdf")
            name.resize(name.size() - 4);
    }
    return name;
}

bool lockFile(int fd, int how)
{
    while (flock(fd, how) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

std::int32_t writeRow(const char16_t* path, const char16_t* text, std::int32_t rowNumber)
{
    if (!path || !text)
        return 0;
    const auto path32 = pdfw::decodeUtf16(path, kMaxPathUnits, true);
    const auto text32 = pdfw::decodeUtf16(text, kMaxTextUnits, false);
    if (!path32 || !text32 || path32->empty())
        return 0;
    const std::string file = pdfw::toUtf8(*path32);
    const pdfw::Content content = pdfw::interpret(*text32, rowNumber);

    bool created = false;
    // Non-blocking so that a FIFO or device at the path cannot hang the call; it is refused below.
    int raw = open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (raw < 0 && errno == ENOENT) {
        raw = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
        created = raw >= 0;
    }
    bool ok = false;
    {
        Fd fd(raw);
        struct stat st {};
        if (fd.get() >= 0 && fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && lockFile(fd.get(), LOCK_EX)) {
            try {
                // The size is read again: another writer may have changed the file while this call waited.
                if (fstat(fd.get(), &st) == 0) {
                    // An empty file holds nothing to lose; anything else must be a document of ours.
                    std::optional<pdfw::Document> doc = st.st_size == 0
                        ? std::optional<pdfw::Document>(pdfw::Document::create(titleOf(*path32)))
                        : pdfw::Document::load(fd.get());
                    if (doc) {
                        doc->add(content, titleOf(*path32));
                        ok = doc->save(fd.get());
                    }
                }
            } catch (...) {
                ok = false;
            }
        }
    }
    if (!ok && created)
        unlink(file.c_str());
    return ok ? 1 : 0;
}

std::int32_t pageCount(const char16_t* path)
{
    if (!path)
        return 0;
    const auto path32 = pdfw::decodeUtf16(path, kMaxPathUnits, true);
    if (!path32 || path32->empty())
        return 0;
    Fd fd(open(pdfw::toUtf8(*path32).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !lockFile(fd.get(), LOCK_SH))
        return 0;
    return pdfw::countPages(fd.get());
}

} // namespace

PDFW_EXPORT std::int32_t GetNumberOfPages(const char16_t* path) noexcept
{
    try {
        return pageCount(path);
    } catch (...) {
        return 0;
    }
}

PDFW_EXPORT std::int32_t WriteRowInFile(const char16_t* path, const char16_t* text, std::int32_t rowNumber,
                                        std::int32_t newFileFlag) noexcept
{
    // The new-file flag only tells that the caller moved on to a new part file; an existing file is never
    // started anew, so the flag changes nothing here.
    (void)newFileFlag;
    try {
        return writeRow(path, text, rowNumber);
    } catch (...) {
        return 0;
    }
}

// The exports have exactly the types their callers use.
static_assert(std::is_convertible_v<decltype(&GetNumberOfPages), GetNumberOfPagesFn>);
static_assert(std::is_convertible_v<decltype(&WriteRowInFile), WriteRowInFileFn>);
