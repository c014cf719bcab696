/*
 * Provides the left pane's tree of databases, categories and objects, each item with a check box
 * and an icon cut from one image strip. A filter on the tree's viewport turns left clicks into
 * HitTest results: a label click posts a show request to the window, and a check-box click spreads
 * the new state to the item's descendants. HitTest rebuilds the style option the delegate paints
 * with, so it sees the same regions. CTreeItem orders items case-insensitively and can carry the
 * real object name apart from its text. The right pane holds the tabbed dialog, sized to the pane.
 */
#include "ui/Panes.h"

#include "ui/PrivateEvents.h"
#include "ui/RecordPane.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <utility>

namespace {

// The delegate's own layout of an item, so hit tests see what is painted.
class CTreeItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    using QStyledItemDelegate::initStyleOption;
};

} // namespace

// ---- CTreeCtrlCustom ----

CTreeCtrlCustom::CTreeCtrlCustom(QWidget* parent)
    : QTreeWidget(parent)
{
    // HitTest later casts itemDelegate() to this type, so the delegate must stay the one set here.
    setItemDelegate(new CTreeItemDelegate(this));
}

CTreeCtrlCustom::~CTreeCtrlCustom() = default;

// Regions are checked in order: left of the item's rect is Button, then the check box, the icon,
// and the text clipped to its drawn width; anything else on the row is Right. The hit item is
// reported even when it is null.
CTreeCtrlCustom::HitArea CTreeCtrlCustom::HitTest(const QPoint& point, QTreeWidgetItem** hit) const
{
    QTreeWidgetItem* item = itemAt(point);
    if (hit)
        *hit = item;
    if (!item)
        return HitArea::Nowhere;
    const QModelIndex index = indexFromItem(item);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    static_cast<CTreeItemDelegate*>(itemDelegate())->initStyleOption(&option, index);
    if (point.x() < option.rect.left())
        return HitArea::Button; // the indentation with the expand button and the lines
    const QRect check = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    if (check.contains(point))
        return HitArea::StateIcon;
    const QRect icon = style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
    if (icon.contains(point))
        return HitArea::Icon;
    QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // Clipping the text region to the text's advance plus a margin on each side means a click past
    // the end of a short name counts as Right, not Label.
    text.setWidth(qMin(text.width(), option.fontMetrics.horizontalAdvance(option.text) + 2 * margin));
    if (text.contains(point))
        return HitArea::Label;
    return HitArea::Right;
}

// Compares case-insensitively first, and breaks ties case-sensitively so the order stays strict:
// "abc" comes before "Abd", and "Abc" comes before "abc".
bool CTreeItem::operator<(const QTreeWidgetItem& other) const
{
    const QString a = text(0);
    const QString b = other.text(0);
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

// Falls back to the shown text when no name was stored, as with roots, categories and objects
// other than tables.
QString CTreeItem::ObjectName(const QTreeWidgetItem* item)
{
    const QVariant name = item->data(0, kObjectNameRole);
    return name.isValid() ? name.toString() : item->text(0);
}

// ---- CLeftView ----

CLeftView::CLeftView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LeftView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new CTreeCtrlCustom(this);
    m_tree->setObjectName(QStringLiteral("ObjectTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setRootIsDecorated(true);
    m_tree->setItemsExpandable(true);
    m_tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setFocusPolicy(Qt::StrongFocus);
    m_tree->setIconSize(QSize(16, 16));
    m_tree->setUniformRowHeights(true);
    // Long paths scroll sideways instead of being cut.
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(false);
    layout->addWidget(m_tree);

    // Six 16 x 16 images side by side; magenta is transparent.
    const QPixmap strip(QStringLiteral(":/res/tree_images.png"));
    // Image i is the strip's square at x = 16 * i. Image() returns an empty icon for an index
    // outside 0 to 5.
    for (int i = 0; i < 6; ++i) {
        QPixmap image = strip.copy(16 * i, 0, 16, 16);
        image.setMask(image.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
        m_imageList.append(QIcon(image));
    }
    // Mouse events reach the viewport rather than the tree itself, so the filter is installed
    // there.
    m_tree->viewport()->installEventFilter(this);
}

CLeftView::~CLeftView() = default;

QIcon CLeftView::Image(int image) const
{
    return image >= 0 && image < m_imageList.size() ? m_imageList[image] : QIcon();
}

// Every item is checkable and starts unchecked, and new items are appended unsorted until
// SortTreeItems runs.
QTreeWidgetItem* CLeftView::InsertItem(const QString& text, int image, QTreeWidgetItem* parent)
{
    auto* item = new CTreeItem(QStringList {text});
    item->setIcon(0, Image(image));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    if (parent)
        parent->addChild(item);
    else
        m_tree->addTopLevelItem(item);
    return item;
}

// Sets only the descendants and leaves the item's own box alone.
void CLeftView::SetCheckRecursive(QTreeWidgetItem* item, Qt::CheckState state)
{
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        child->setCheckState(0, state);
        SetCheckRecursive(child, state);
    }
}

// A double click arrives as press, release, double-click, release. The first release is handled as
// a click, and the flag makes the last release be skipped. The base result is returned, so the
// tree still handles every event itself.
bool CLeftView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_tree->viewport() && (type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease)
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The second click of a double click opens or closes the item; it is not a new click.
        if (type == QEvent::MouseButtonDblClick)
            m_bDoubleClick = true;
        else if (!std::exchange(m_bDoubleClick, false))
            OnNMClickTree(static_cast<QMouseEvent*>(event)->position().toPoint());
    }
    return QWidget::eventFilter(watched, event);
}

void CLeftView::OnNMClickTree(const QPoint& point)
{
    QTreeWidgetItem* item = nullptr;
    const CTreeCtrlCustom::HitArea area = m_tree->HitTest(point, &item);
    // When the area is Label or StateIcon, HitTest has found an item, so item is not null in these
    // branches.
    if (area == CTreeCtrlCustom::HitArea::Label) {
        // Only a request: the frame decides when the item is shown.
        QCoreApplication::postEvent(window(), new CShowTreeItemEvent(m_tree->indexFromItem(item)));
    } else if (area == CTreeCtrlCustom::HitArea::StateIcon) {
        // The tree toggles the item's own box after this; its descendants take the new state now.
        const Qt::CheckState next = item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
        SetCheckRecursive(item, next);
        m_tree->setCurrentItem(item);
    }
    m_tree->setFocus(Qt::MouseFocusReason);
}

// ---- CRightView ----

CRightView::CRightView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RightView"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    m_pTabbedDlg = new CTabbedDialog(this);
    // The tabbed dialog fills the pane now, and resizeEvent keeps it that way.
    m_pTabbedDlg->setGeometry(rect());
    m_pTabbedDlg->show();
}

CRightView::~CRightView() = default;

void CRightView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_pTabbedDlg->setGeometry(rect());
}
