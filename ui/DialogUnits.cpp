/*
 * Works out pixels per dialog unit from a font's metrics, and gives dialogs their white look and
 * fixed size in those units.
 */
#include "ui/DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

namespace ui {

QFont DialogFont()
{
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}

CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // For example, 312 pixels over the 52 letters gives 312 / 26 = 12, twice the average width,
    // and (12 + 1) / 2 = 6. qMax keeps either base from falling to zero.
    m_baseX = qMax(1, (letters / 26 + 1) / 2);
    m_baseY = qMax(1, metrics.height());
}

CDialogUnits SetUpWhiteDialog(QWidget* dialog, int w, int h)
{
    dialog->setFont(DialogFont());
    QPalette pal = dialog->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    dialog->setPalette(pal);
    dialog->setAutoFillBackground(true);
    // The units are taken from the font just set, so they match the font the controls inherit.
    const CDialogUnits dlu(dialog->font());
    dialog->setFixedSize(dlu.Size(w, h));
    return dlu;
}

} // namespace ui
