#pragma once
// A small reader of uncompressed AVI files (RIFF "AVI " with BI_RGB device-independent bitmap
// frames of 8, 24 or 32 bits per pixel). It serves the looping animation of the progress
// dialogs. Every size in the file is checked against the bytes that are really there; a damaged,
// compressed or missing file gives an empty clip, never a crash.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace platform {

struct AviClip {
    int width = 0;
    int height = 0;
    int frameIntervalMs = 100;
    // One entry per frame: width * height pixels, top row first, each 0xFFRRGGBB.
    std::vector<std::vector<quint32>> frames;

    bool IsEmpty() const { return frames.empty(); }
};

// Limits that keep a hostile file from driving large allocations.
constexpr qint64 kAviMaxFileBytes = qint64(16) << 20;
constexpr int kAviMaxSide = 1024;
constexpr qint64 kAviMaxTotalPixels = qint64(4) << 20;

AviClip ParseAvi(const QByteArray& bytes);
// Empty clip when the file is missing, unreadable, larger than kAviMaxFileBytes or damaged.
AviClip ReadAviFile(const QString& path);

} // namespace platform
