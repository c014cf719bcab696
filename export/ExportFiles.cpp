/*
 * Gives each export file one owner inside a folder. ExportFileStem makes a safe, shortened name
 * part. Claim then tries plain stem plus extension, then the clash suffix, then numbered forms,
 * until it finds a path that is free or already held by the same owner.
 */
#include "export/ExportFiles.h"

#include "platform/FileSystem.h"

namespace {

// Room left in a 255-byte component for "_(n)", " (trigger)", " (n)" and the extension.
constexpr qsizetype kStemBytes = 200;

} // namespace

QString ExportFileStem(const QString& name)
{
    return platform::SafePathComponent(
        platform::TruncateToUtf8Bytes(platform::SafePathComponent(name), kStemBytes));
}

QString ExportFileNames::Claim(const QString& folder, const QString& stem, const QString& extension,
                               const QString& owner, const QString& clashSuffix)
{
    const auto tryName = [&](const QString& fileName) {
        // The path is recorded for this owner only if it is still free. An owner asking again gets
        // its own name back, so repeated calls for one object return the same file.
        const auto [it, inserted] = m_owners.try_emplace(platform::JoinPath(folder, fileName), owner);
        return inserted || it->second == owner;
    };
    QString fileName = stem + extension;
    if (tryName(fileName))
        return fileName;
    if (!clashSuffix.isEmpty()) {
        fileName = stem + clashSuffix + extension;
        if (tryName(fileName))
            return fileName;
    }
    // Numbering starts at 2. For example, stem "t", extension ".pdf" and suffix " (trigger)" are
    // tried as "t.pdf", then "t (trigger).pdf", then "t (trigger) (2).pdf".
    for (int n = 2;; ++n) {
        fileName = stem + clashSuffix + QStringLiteral(" (%1)").arg(n) + extension;
        if (tryName(fileName))
            return fileName;
    }
}
