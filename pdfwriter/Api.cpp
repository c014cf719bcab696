// The module's two entry points. Nothing escapes them: every failure is a 0.
#include "Document.h"
#include "File.h"
#include "Layout.h"
#include "PdfReader.h"
#include "Text.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <unistd.h>

#include "ModuleAbi.h"

#include <type_traits>

#define PDFW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::size_t kMaxPathUnits = 32768;
constexpr std::size_t kMaxTextUnits = std::size_t(64) << 20;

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

// A new document is written beside the path and renamed onto it, so the path never holds part of one.
bool replaceWith(const std::string& path, const std::string& bytes)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "/.pdfw-%08x.tmp", unsigned(random()));
        const std::string temp = folder + name;
        pdfw::File file = pdfw::File::open(temp, pdfw::File::Mode::Replacement);
        if (file.failure() == pdfw::File::Failure::Exists)
            continue;
        if (!file.isOpen())
            return false;
        bool ok = file.writeAt(bytes, 0);
        ok = file.close() && ok;
        ok = ok && rename(temp.c_str(), path.c_str()) == 0;
        if (!ok)
            unlink(temp.c_str());
        return ok;
    }
    return false;
}

enum class Outcome { Written, Failed, Retry };

Outcome writeOnce(const std::string& file, const std::u32string& path32, const pdfw::Content& content)
{
    bool created = false;
    // Non-blocking so that a FIFO or device at the path cannot hang the call; it is refused below.
    pdfw::File pdf = pdfw::File::open(file, pdfw::File::Mode::Update);
    if (pdf.failure() == pdfw::File::Failure::Missing) {
        pdf = pdfw::File::open(file, pdfw::File::Mode::Create);
        created = pdf.isOpen();
        if (pdf.failure() == pdfw::File::Failure::Exists)
            return Outcome::Retry;
    }
    if (!pdf.isOpen() || !pdf.isRegular() || !pdf.lock(true))
        return Outcome::Failed;
    // Another writer may have replaced or removed the file while this call waited for the lock.
    if (!pdf.isAt(file))
        return Outcome::Retry;
    bool ok = false;
    try {
        // The size is read again: another writer may have changed the file while this call waited.
        if (const std::optional<std::uint64_t> size = pdf.size()) {
            if (*size == 0) {
                // An empty file holds nothing to lose: a new document takes its place.
                pdfw::Document doc = pdfw::Document::create(titleOf(path32));
                doc.add(content, titleOf(path32));
                ok = replaceWith(file, doc.image());
                created = created && !ok;
            } else if (std::optional<pdfw::Document> doc = pdfw::Document::load(pdf)) {
                // Anything else must be a document of ours.
                doc->add(content, titleOf(path32));
                ok = doc->save(pdf);
            }
        }
    } catch (...) {
        ok = false;
    }
    // The lock ends here, before a file this call created is removed again.
    pdf.close();
    if (!ok && created)
        unlink(file.c_str());
    return ok ? Outcome::Written : Outcome::Failed;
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
    for (int attempt = 0; attempt < 8; ++attempt) {
        const Outcome outcome = writeOnce(file, *path32, content);
        if (outcome != Outcome::Retry)
            return outcome == Outcome::Written ? 1 : 0;
    }
    return 0;
}

std::int32_t pageCount(const char16_t* path)
{
    if (!path)
        return 0;
    const auto path32 = pdfw::decodeUtf16(path, kMaxPathUnits, true);
    if (!path32 || path32->empty())
        return 0;
    pdfw::File file = pdfw::File::open(pdfw::toUtf8(*path32), pdfw::File::Mode::Read);
    if (!file.isOpen() || !file.isRegular() || !file.lock(false))
        return 0;
    return pdfw::countPages(file);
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
