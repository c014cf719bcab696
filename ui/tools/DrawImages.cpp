// Draws the program's pictures into res/: the window icon, the toolbar buttons (with their
// captions), the menu images, the product logo, the Export dialog's choice pictures and the
// About box's card and icon. Not part of the normal build: run it by
// hand after changing a picture (QT_QPA_PLATFORM=offscreen draw_images <res folder>).
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>

namespace {

// The colours shared by every picture below, so the icon, toolbar, logo and dialog images match.
const QColor kBlue(26, 160, 250);
const QColor kDeepBlue(21, 66, 139);
const QColor kGold(244, 184, 66);
const QColor kRed(214, 48, 49);

// Each picture with see-through parts starts on this fully transparent canvas. The premultiplied
// format is what QPainter draws fastest into.
QImage Canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A database cylinder in the rectangle r.
void Cylinder(QPainter& p, const QRectF& r, const QColor& top, const QColor& body)
{
    // The elliptical top and bottom caps are 28% of the height, so a taller rectangle gets deeper
    // caps. For example, a 40-high cylinder gets caps 11.2 high.
    const qreal capH = r.height() * 0.28;
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, body.darker(130));
    g.setColorAt(0.45, body.lighter(125));
    g.setColorAt(1, body.darker(140));
    QPainterPath bodyPath;
    // The body outline runs down the left side, along the lower half of the bottom cap's ellipse
    // (an arc from 180° sweeping 180°), then back up the right side. It starts and ends at the
    // middle of the top cap, and the cap later covers that line.
    bodyPath.moveTo(r.left(), r.top() + capH / 2);
    bodyPath.lineTo(r.left(), r.bottom() - capH / 2);
    bodyPath.arcTo(QRectF(r.left(), r.bottom() - capH, r.width(), capH), 180, 180);
    bodyPath.lineTo(r.right(), r.top() + capH / 2);
    bodyPath.closeSubpath();
    // The outline widens with the picture but never drops below one pixel. For example, a 28-wide
    // cylinder gets a 1.17 pen, and a 14-wide one gets 1.0.
    p.setPen(QPen(body.darker(180), qMax<qreal>(1.0, r.width() / 24)));
    p.setBrush(g);
    p.drawPath(bodyPath);
    // Two bands.
    p.setBrush(Qt::NoBrush);
    // The two bands sit at 42% and 68% of the height above the cap. drawArc takes sixteenths of a
    // degree, so 180*16 means the lower half-ellipse.
    for (qreal f : {0.42, 0.68}) {
        const qreal y = r.top() + (r.height() - capH) * f;
        p.drawArc(QRectF(r.left(), y, r.width(), capH), 180 * 16, 180 * 16);
    }
    // The top cap is drawn last, so it covers the body's upper edge and the ends of the outline.
    p.setBrush(top);
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), capH));
}

void Magnifier(QPainter& p, const QPointF& c, qreal radius)
{
    // The handle is drawn first, from 0.7 to 1.7 radii along the diagonal, so the glass drawn next
    // covers its inner end.
    p.setPen(QPen(QColor(60, 60, 60), radius * 0.45, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(radius * 0.7, radius * 0.7), c + QPointF(radius * 1.7, radius * 1.7));
    QRadialGradient glass(c, radius);
    glass.setColorAt(0, QColor(255, 255, 255, 230));
    glass.setColorAt(1, QColor(190, 225, 255, 230));
    p.setBrush(glass);
    p.setPen(QPen(QColor(70, 70, 70), radius * 0.28));
    p.drawEllipse(c, radius, radius);
}

void Folder(QPainter& p, const QRectF& r)
{
    // The back panel has a tab along its top left, from 12% down, and the main edge at 26%.
    QPainterPath back;
    back.moveTo(r.left(), r.bottom());
    back.lineTo(r.left(), r.top() + r.height() * 0.12);
    back.lineTo(r.left() + r.width() * 0.38, r.top() + r.height() * 0.12);
    back.lineTo(r.left() + r.width() * 0.46, r.top() + r.height() * 0.26);
    back.lineTo(r.right(), r.top() + r.height() * 0.26);
    back.lineTo(r.right(), r.bottom());
    back.closeSubpath();
    p.setPen(QPen(QColor(170, 120, 20), qMax<qreal>(1.0, r.width() / 20)));
    p.setBrush(kGold.darker(115));
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(r.left(), r.bottom());
    front.lineTo(r.left() + r.width() * 0.12, r.top() + r.height() * 0.42);
    // The front flap reaches 6% past the right edge. This slants it like an opened folder, and it
    // can stick slightly outside r.
    front.lineTo(r.right() + r.width() * 0.06, r.top() + r.height() * 0.42);
    front.lineTo(r.right(), r.bottom());
    front.closeSubpath();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kGold.lighter(130));
    g.setColorAt(1, kGold);
    p.setBrush(g);
    p.drawPath(front);
}

void Disk(QPainter& p, const QRectF& r)
{
    QPainterPath body;
    // The corner cut is 18% of the width, taken off the top right.
    const qreal cut = r.width() * 0.18;
    body.moveTo(r.left(), r.top());
    body.lineTo(r.right() - cut, r.top());
    body.lineTo(r.right(), r.top() + cut);
    body.lineTo(r.right(), r.bottom());
    body.lineTo(r.left(), r.bottom());
    body.closeSubpath();
    p.setPen(QPen(kDeepBlue.darker(130), qMax<qreal>(1.0, r.width() / 22)));
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, kBlue.lighter(110));
    g.setColorAt(1, kDeepBlue);
    p.setBrush(g);
    p.drawPath(body);
    p.setBrush(QColor(235, 240, 248));
    // The label is in the lower half, and the shutter across the top is 30% high. The dark notch
    // is drawn inside the shutter.
    p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.52, r.width() * 0.6, r.height() * 0.4));
    p.setBrush(QColor(200, 205, 215));
    p.drawRect(QRectF(r.left() + r.width() * 0.26, r.top(), r.width() * 0.44, r.height() * 0.3));
    p.setBrush(kDeepBlue);
    p.drawRect(QRectF(r.left() + r.width() * 0.52, r.top() + r.height() * 0.05, r.width() * 0.1, r.height() * 0.2));
}

void Badge(QPainter& p, const QRectF& r, const QColor& fill, const QString& glyph)
{
    // The highlight centre is shifted up and left by 15% of the size, so the ball looks lit from
    // the top left.
    QRadialGradient g(r.center() - QPointF(r.width() * 0.15, r.height() * 0.15), r.width() * 0.7);
    g.setColorAt(0, fill.lighter(150));
    g.setColorAt(1, fill);
    p.setPen(QPen(fill.darker(150), qMax<qreal>(1.0, r.width() / 20)));
    p.setBrush(g);
    p.drawEllipse(r);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // The glyph is 72% of the badge's height. For example, a 28-high badge gets a 20-pixel glyph,
    // and a 14-high one gets 10.
    f.setPixelSize(int(r.height() * 0.72));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, glyph);
}

void RemoveMark(QPainter& p, const QPointF& c, qreal radius)
{
    p.setPen(QPen(kRed.darker(130), radius * 0.2));
    p.setBrush(kRed);
    p.drawEllipse(c, radius, radius);
    p.setPen(QPen(Qt::white, radius * 0.32, Qt::SolidLine, Qt::RoundCap));
    // The cross arms reach 45% of the radius out on each diagonal, so the round-capped strokes
    // stay inside the disc.
    const qreal k = radius * 0.45;
    p.drawLine(c + QPointF(-k, -k), c + QPointF(k, k));
    p.drawLine(c + QPointF(-k, k), c + QPointF(k, -k));
}

void House(QPainter& p, const QRectF& r)
{
    QPainterPath roof;
    roof.moveTo(r.left(), r.top() + r.height() * 0.5);
    roof.lineTo(r.center().x(), r.top());
    roof.lineTo(r.right(), r.top() + r.height() * 0.5);
    roof.closeSubpath();
    p.setPen(QPen(QColor(140, 30, 30), 1));
    p.setBrush(kRed);
    p.drawPath(roof);
    p.setPen(QPen(QColor(120, 90, 40), 1));
    p.setBrush(QColor(250, 235, 200));
    // The wall is drawn after the roof and starts at 48%, overlapping the roof's base at 50%.
    p.drawRect(QRectF(r.left() + r.width() * 0.15, r.top() + r.height() * 0.48, r.width() * 0.7, r.height() * 0.5));
    p.setBrush(kDeepBlue);
    p.drawRect(QRectF(r.left() + r.width() * 0.42, r.top() + r.height() * 0.66, r.width() * 0.18, r.height() * 0.32));
}

void ExitDoor(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(90, 60, 30), 1));
    p.setBrush(QColor(170, 120, 70));
    // The door fills the left half. The green arrow starts at 45% of the width, over the door's
    // edge, and points out to the right edge.
    p.drawRect(QRectF(r.left() + r.width() * 0.1, r.top(), r.width() * 0.5, r.height()));
    p.setPen(QPen(QColor(0, 150, 60), r.width() * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal y = r.center().y();
    p.drawLine(QPointF(r.left() + r.width() * 0.45, y), QPointF(r.right(), y));
    p.drawLine(QPointF(r.right() - r.width() * 0.22, y - r.height() * 0.2), QPointF(r.right(), y));
    p.drawLine(QPointF(r.right() - r.width() * 0.22, y + r.height() * 0.2), QPointF(r.right(), y));
}

// A 50 x 50 toolbar picture: the symbol above, the caption below.
QImage ToolButton(const QString& caption, const std::function<void(QPainter&, const QRectF&)>& symbol)
{
    // The symbol box 11..39 centres a 28 square across the 50-pixel width (11 + 28 + 11). The
    // caption gets the row from 33 to 48 below it.
    QImage img = Canvas(50, 50);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    symbol(p, QRectF(11, 3, 28, 28));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(QColor(30, 30, 30));
    p.drawText(QRectF(0, 33, 50, 15), Qt::AlignCenter, caption);
    return img;
}

QImage Small(const std::function<void(QPainter&, const QRectF&)>& symbol)
{
    QImage img = Canvas(16, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1-pixel margin keeps antialiased edges and pen widths inside the 16 x 16 canvas.
    symbol(p, QRectF(1, 1, 14, 14));
    return img;
}

QImage Logo()
{
    // The logo is opaque white, 568 x 54, so it blends into the white toolbar background that
    // draws it.
    QImage img(568, 54, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Cylinder(p, QRectF(14, 6, 30, 40), kBlue.lighter(140), kBlue);
    Magnifier(p, QPointF(42, 30), 8);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setBold(true);
    title.setPixelSize(28);
    p.setFont(title);
    QLinearGradient g(0, 8, 0, 40);
    g.setColorAt(0, kBlue);
    g.setColorAt(1, kDeepBlue);
    p.setPen(QPen(QBrush(g), 1));
    p.drawText(QRectF(70, 2, 490, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Pramblewick SQLite Viewer"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(12);
    p.setFont(sub);
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRectF(72, 34, 490, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Tables, rows and deleted rows, page by page"));
    return img;
}

// The program's icon, drawn for 64 x 64 and scaled to the size asked for.
QImage AppIcon(int size = 64)
{
    QImage img = Canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing is made in 64-unit coordinates and scaled. For example, size 32 gives a factor
    // of 0.5, so the cylinder's 40 x 52 box becomes 20 x 26.
    p.scale(size / 64.0, size / 64.0);
    Cylinder(p, QRectF(8, 4, 40, 52), kBlue.lighter(140), kBlue);
    Magnifier(p, QPointF(44, 40), 11);
    return img;
}

// A sheet of paper with a folded corner; a coloured band across its lower half carries the tag.
void Sheet(QPainter& p, const QRectF& r, const QColor& band, const QString& tag)
{
    // The folded corner is 30% of the width, cut from the top right, and its shaded triangle is
    // drawn over the page.
    const qreal fold = r.width() * 0.3;
    QPainterPath page;
    page.moveTo(r.left(), r.top());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.right(), r.bottom());
    page.lineTo(r.left(), r.bottom());
    page.closeSubpath();
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(220, 220, 220));
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    corner.closeSubpath();
    p.drawPath(corner);
    // The band starts 2 pixels left of the page and stops 1 pixel short of its right edge. Its
    // height is 36% of the page, starting at 48%.
    const QRectF strip(r.left() - 2, r.top() + r.height() * 0.48, r.width() + 1, r.height() * 0.36);
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRect(strip);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // The tag font is 90% of the band's height but never under 6 pixels. For example, a 22-high
    // sheet gives a 7.92 band and a 7-pixel font.
    f.setPixelSize(qMax(6, int(strip.height() * 0.9)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(strip, Qt::AlignCenter, tag);
}

// A small table of rows: a header row and three body rows.
void Rows(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(90, 110, 140), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setBrush(kBlue);
    // The blue header fills the top quarter, and its lower edge is the first row line. So the loop
    // only draws the lines at 2/4 and 3/4.
    p.drawRect(QRectF(r.left(), r.top(), r.width(), r.height() / 4));
    for (int i = 2; i < 4; ++i) {
        const qreal y = r.top() + r.height() * i / 4;
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
    // The one column divider runs through the header too, at the horizontal centre.
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
}

void CheckMark(QPainter& p, const QPointF& c, qreal radius)
{
    p.setPen(QPen(QColor(0, 120, 50), radius * 0.2));
    p.setBrush(QColor(20, 170, 80));
    p.drawEllipse(c, radius, radius);
    p.setPen(QPen(Qt::white, radius * 0.32, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The tick's points are scaled by half the radius: from the left, down to just left of the
    // centre, then up to the upper right.
    const qreal k = radius * 0.5;
    QPainterPath tick;
    tick.moveTo(c + QPointF(-k, 0));
    tick.lineTo(c + QPointF(-k * 0.2, k * 0.7));
    tick.lineTo(c + QPointF(k, -k * 0.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

// A framed photograph: sky, sun and two hills.
void Photo(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(90, 90, 90), 1));
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(120, 190, 250));
    sky.setColorAt(1, QColor(210, 235, 255));
    p.setBrush(sky);
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    // The sun's radius is 12% of the width, centred at 72% across and 30% down.
    p.drawEllipse(QPointF(r.left() + r.width() * 0.72, r.top() + r.height() * 0.3), r.width() * 0.12, r.width() * 0.12);
    p.setBrush(QColor(40, 150, 70));
    QPainterPath hills;
    // The half-pixel inset keeps the hills' bottom corners inside the frame's 1-pixel border.
    hills.moveTo(r.left() + 0.5, r.bottom() - 0.5);
    hills.lineTo(r.left() + r.width() * 0.35, r.top() + r.height() * 0.45);
    hills.lineTo(r.left() + r.width() * 0.6, r.top() + r.height() * 0.75);
    hills.lineTo(r.left() + r.width() * 0.78, r.top() + r.height() * 0.58);
    hills.lineTo(r.right() - 0.5, r.bottom() - 0.5);
    hills.closeSubpath();
    p.drawPath(hills);
}

// A 25 x 25 opaque picture on white for the Export dialog's check boxes and radio buttons.
QImage ChoicePicture(const std::function<void(QPainter&, const QRectF&)>& symbol)
{
    // RGB32 has no alpha, so these choice pictures are fully opaque on white, unlike the
    // transparent toolbar and menu images.
    QImage img(25, 25, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The box is centred across the 25 pixels (2.5 + 20 + 2.5) and leaves 1.5 pixels above and
    // below its 22-pixel height.
    symbol(p, QRectF(2.5, 1.5, 20, 22));
    return img;
}

// The About box's card: white with a thin grey border, the product's name in a band at the top.
QImage AboutCard()
{
    QImage img(337, 321, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The top 62 rows get a light vertical gradient and a 2-pixel blue rule at their lower edge.
    QLinearGradient band(0, 0, 0, 62);
    band.setColorAt(0, QColor(232, 244, 255));
    band.setColorAt(1, QColor(196, 226, 252));
    p.fillRect(QRectF(0, 0, 337, 62), band);
    p.setPen(QPen(kBlue, 2));
    p.drawLine(QPointF(0, 62), QPointF(337, 62));
    Cylinder(p, QRectF(16, 10, 28, 40), kBlue.lighter(140), kBlue);
    Magnifier(p, QPointF(42, 38), 7);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setBold(true);
    title.setPixelSize(20);
    p.setFont(title);
    p.setPen(kDeepBlue);
    p.drawText(QRectF(62, 8, 270, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Pramblewick"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(14);
    p.setFont(sub);
    p.setPen(QColor(60, 60, 60));
    p.drawText(QRectF(63, 34, 270, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("SQLite Viewer"));
    // Antialiasing is off so the 1-pixel border falls on whole pixels. drawRect(0, 0, 336, 320)
    // then covers columns 0 to 336 and rows 0 to 320, the image's outermost pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(160, 160, 160), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, 336, 320);
    return img;
}

// A table sheet: a white grid with a blue heading row.
void TableSheet(QPainter& p, const QRectF& r)
{
    // The grid is inset by 8% of the height at top and bottom, so a 14-high cell draws a body
    // about 11.8 high.
    const QRectF body = r.adjusted(0, r.height() * 0.08, 0, -r.height() * 0.08);
    p.setPen(QPen(kDeepBlue, 1));
    p.setBrush(Qt::white);
    p.drawRect(body);
    // The heading fills the top 28% of the body. The row lines sit at 52% and 76%, and the column
    // line at 40% starts under the heading.
    p.fillRect(QRectF(body.left(), body.top(), body.width(), body.height() * 0.28), kBlue);
    p.setPen(QPen(QColor(120, 150, 190), 1));
    for (qreal f : {0.52, 0.76})
        p.drawLine(QPointF(body.left(), body.top() + body.height() * f),
                   QPointF(body.right(), body.top() + body.height() * f));
    p.drawLine(QPointF(body.left() + body.width() * 0.4, body.top() + body.height() * 0.28),
               QPointF(body.left() + body.width() * 0.4, body.bottom()));
}

// The tree's six 16 x 16 images side by side on magenta, its transparent colour: a database, a
// table sheet, an open folder, then a view (eye), an index (key) and a trigger (bolt), which no
// item uses yet.
QImage TreeImages()
{
    // The strip is 96 wide, six 16-pixel cells. Picture i lands in columns 16*i to 16*i+15, so the
    // order of the array below is the tree's image order.
    QImage strip(96, 16, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    const std::function<void(QPainter&, const QRectF&)> pictures[6] = {
        [](QPainter& p, const QRectF& r) {
            Cylinder(p, r.adjusted(r.width() * 0.1, 0, -r.width() * 0.1, 0), kBlue.lighter(140), kBlue);
        },
        TableSheet,
        Folder,
        [](QPainter& p, const QRectF& r) {
            p.setPen(QPen(kDeepBlue, 1.2));
            p.setBrush(Qt::white);
            p.drawEllipse(r.center(), r.width() / 2, r.height() / 3.2);
            p.setBrush(kBlue);
            p.drawEllipse(r.center(), r.width() / 6, r.width() / 6);
        },
        [](QPainter& p, const QRectF& r) {
            p.setPen(QPen(kGold.darker(160), 1.5));
            p.setBrush(kGold);
            p.drawEllipse(QRectF(r.left(), r.top() + r.height() * 0.3, r.width() * 0.42, r.height() * 0.42));
            p.drawLine(QPointF(r.left() + r.width() * 0.42, r.center().y()), QPointF(r.right(), r.center().y()));
            p.drawLine(QPointF(r.right() - 1, r.center().y()), QPointF(r.right() - 1, r.center().y() + 4));
        },
        [](QPainter& p, const QRectF& r) {
            QPolygonF bolt;
            bolt << QPointF(r.left() + r.width() * 0.6, r.top()) << QPointF(r.left() + r.width() * 0.15, r.center().y() + 1)
                 << QPointF(r.center().x(), r.center().y() + 1) << QPointF(r.left() + r.width() * 0.35, r.bottom())
                 << QPointF(r.right() - r.width() * 0.1, r.center().y() - 1) << QPointF(r.center().x(), r.center().y() - 1);
            p.setPen(QPen(kRed.darker(140), 1));
            p.setBrush(kGold);
            p.drawPolygon(bolt);
        },
    };
    for (int i = 0; i < 6; ++i) {
        // Drawn smooth on a clear canvas, then laid on magenta with a hard edge, so no pixel is
        // half magenta.
        QImage image = Canvas(16, 16);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            pictures[i](p, QRectF(1, 1, 14, 14));
        }
        // Converting to plain ARGB32 stores colours that are not premultiplied by alpha, so the
        // copy below reads the true colour of partly covered pixels.
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Alpha is thresholded at half. For example, a pixel with alpha 127 stays magenta,
                // and one with alpha 128 is copied fully opaque with its own colour.
                if (c.alpha() >= 128)
                    strip.setPixelColor(16 * i + x, y, QColor(c.red(), c.green(), c.blue()));
            }
    }
    return strip;
}

bool Save(const QImage& img, const QString& folder, const char* name)
{
    // The file name is joined to the output folder. A write failure prints the full path and
    // returns false, without stopping the run.
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The painting and font code needs a QGuiApplication. A wrong argument count ends the program
    // with status 2.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_images RES_FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // mkpath creates any missing parent folders. Its result is not checked, so a failure shows up
    // as the Save errors below.
    QDir().mkpath(out);
    // The cylinder is narrowed by 12% on each side so it is not too wide in a square box.
    auto cylinder = [](QPainter& p, const QRectF& r) {
        Cylinder(p, r.adjusted(r.width() * 0.12, 0, -r.width() * 0.12, 0), kBlue.lighter(140), kBlue);
    };
    // Using &= means every image is still drawn and saved after a failure. The exit status is 1 if
    // any save failed.
    bool ok = true;
    ok &= Save(AppIcon(), out, "app.png");
    ok &= Save(Logo(), out, "logo.png");
    ok &= Save(ToolButton(QStringLiteral("Open"), Folder), out, "tb_open.png");
    ok &= Save(ToolButton(QStringLiteral("Remove"),
                          [&](QPainter& p, const QRectF& r) {
                              cylinder(p, r);
                              // The red mark is centred 5 left and 6 up from the symbol box's
                              // bottom-right corner, over the cylinder's base.
                              RemoveMark(p, r.bottomRight() - QPointF(5, 6), 7);
                          }),
               out, "tb_remove.png");
    ok &= Save(ToolButton(QStringLiteral("Save"), Disk), out, "tb_save.png");
    ok &= Save(ToolButton(QStringLiteral("Help"),
                          [](QPainter& p, const QRectF& r) { Badge(p, r, kBlue, QStringLiteral("?")); }),
               out, "tb_help.png");
    ok &= Save(Small(Folder), out, "menu_open.png");
    ok &= Save(Small(Disk), out, "menu_save.png");
    ok &= Save(Small(ExitDoor), out, "menu_exit.png");
    ok &= Save(Small([](QPainter& p, const QRectF& r) { Badge(p, r, kBlue, QStringLiteral("?")); }), out,
               "menu_help.png");
    ok &= Save(Small(House), out, "menu_home.png");
    ok &= Save(TreeImages(), out, "tree_images.png");
    ok &= Save(Small([](QPainter& p, const QRectF& r) { Badge(p, r, kDeepBlue, QStringLiteral("i")); }), out,
               "menu_about.png");
    // The About box's icon is the same drawing as app.png, scaled to 32 x 32 by AppIcon's
    // coordinate scale.
    ok &= Save(AppIcon(32), out, "about_icon.png");
    ok &= Save(AboutCard(), out, "about_card.png");
    ok &= Save(ChoicePicture(cylinder), out, "exp_sqlite.png");
    ok &= Save(ChoicePicture([](QPainter& p, const QRectF& r) {
                   // The sheet is narrowed by 2 pixels on each side, which leaves room for its
                   // band's 2-pixel overhang on the left.
                   Sheet(p, r.adjusted(2, 0, -2, 0), kRed, QStringLiteral("PDF"));
               }),
               out, "exp_pdf.png");
    ok &= Save(ChoicePicture([](QPainter& p, const QRectF& r) {
                   Sheet(p, r.adjusted(2, 0, -2, 0), QColor(30, 140, 70), QStringLiteral("CSV"));
               }),
               out, "exp_csv.png");
    ok &= Save(ChoicePicture([](QPainter& p, const QRectF& r) {
                   // The table is shrunk at the right and bottom so the status mark centred near
                   // the corner overlaps its edge.
                   Rows(p, r.adjusted(0, 1, -4, -5));
                   CheckMark(p, r.bottomRight() - QPointF(5, 5), 6);
               }),
               out, "rec_active.png");
    ok &= Save(ChoicePicture([](QPainter& p, const QRectF& r) {
                   Rows(p, r.adjusted(0, 1, -4, -5));
                   RemoveMark(p, r.bottomRight() - QPointF(5, 5), 6);
               }),
               out, "rec_deleted.png");
    // The photo keeps the full width and is inset 3 pixels at top and bottom.
    ok &= Save(ChoicePicture([](QPainter& p, const QRectF& r) { Photo(p, r.adjusted(0, 3, 0, -3)); }), out,
               "rec_media.png");
    return ok ? 0 : 1;
}
