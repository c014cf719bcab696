#pragma once
// The web pages of the Help and Home Page commands and of the About box's links: fixed https
// addresses, never built from data.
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

// The About box's links: the product page, the sales page and the how-to-use page.
inline QString ProductPageAddress()
{
    return HomePageAddress();
}

inline QString SalesPageAddress()
{
    return QStringLiteral("https://www.pramblewick.example/sales/");
}

inline QString HowToUsePageAddress()
{
    return QStringLiteral("https://www.pramblewick.example/sqlite-viewer/how-to-use.html");
}

} // namespace ui
