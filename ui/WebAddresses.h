#pragma once
// The web pages of the Help and Home Page commands: fixed https addresses, never built from data.
#include <QString>

namespace ui {

inline QString SoftwareHelpAddress()
{
    return QStringLiteral("https://www.pramblewick.example/sqlite-viewer/help.html");
}

inline QString HomePageAddress()
{
    return QStringLiteral("https://www.pramblewick.example/sqlite-viewer/");
}

} // namespace ui
