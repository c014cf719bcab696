/*
 * Makes random identifiers with QUuid and writes a Guid as text in two forms. NewGuid copies
 * QUuid's four fields one to one. Both text forms are built from Hex: the braced form pads each
 * field to its full width, and the compact form passes width 0, so it never pads.
 */
#include "platform/Guid.h"

#include <QUuid>

namespace platform {
namespace {

QString Hex(uint64_t v, int width)
{
    // Padding only widens, so width 0 leaves the digits as they are: v = 0x4 gives "04" at width 2
    // and "4" at width 0.
    return QString::number(v, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

} // namespace

Guid NewGuid()
{
    const QUuid u = QUuid::createUuid();
    Guid g;
    g.data1 = u.data1;
    g.data2 = u.data2;
    g.data3 = u.data3;
    for (int i = 0; i < 8; ++i)
        g.data4[size_t(i)] = u.data4[i];
    return g;
}

QString GuidBracedText(const Guid& g)
{
    // The first two bytes of data4 make the fourth group and the last six make the fifth, so the
    // groups have 8, 4, 4, 4 and 12 digits.
    QString s = QLatin1Char('{') + Hex(g.data1, 8) + QLatin1Char('-') + Hex(g.data2, 4) + QLatin1Char('-')
        + Hex(g.data3, 4) + QLatin1Char('-') + Hex(g.data4[0], 2) + Hex(g.data4[1], 2) + QLatin1Char('-');
    for (int i = 2; i < 8; ++i)
        s += Hex(g.data4[size_t(i)], 2);
    return s + QLatin1Char('}');
}

QString GuidCompactText(const Guid& g)
{
    // Byte digits run together unpadded, so bytes 0x08 and 0x09 give "89".
    QString s = Hex(g.data1, 0) + QLatin1Char('-') + Hex(g.data2, 0) + QLatin1Char('-') + Hex(g.data3, 0)
        + QLatin1Char('-') + Hex(g.data4[0], 0) + Hex(g.data4[1], 0) + QLatin1Char('-');
    for (int i = 2; i < 8; ++i)
        s += Hex(g.data4[size_t(i)], 0);
    return s;
}

} // namespace platform
