#pragma once
// The two panes of the frame's splitter: the object tree on the left (CLeftView) and the record
// pane on the right (CRightView).
#include <QIcon>
#include <QTreeWidget>
#include <QWidget>

class CTabbedDialog;

// Images of the tree's items, by their place in the image strip.
enum TreeImage : int {
    TREEIMG_DATABASE = 0,
    TREEIMG_OBJECT = 1,
    TREEIMG_CATEGORY = 2,
};

// Control id of the tree.
enum : int { IDC_OBJECT_TREE = 12289 };

// The check-box tree: three levels (database root, category node, object item), told apart
// only by level and text.
class CTreeCtrlCustom : public QTreeWidget {
    Q_OBJECT
public:
    explicit CTreeCtrlCustom(QWidget* parent = nullptr);
    ~CTreeCtrlCustom() override;

    // Where a point of the viewport lies on an item.
    enum class HitArea { Nowhere, Button, StateIcon, Icon, Label, Right };
    HitArea HitTest(const QPoint& viewportPoint, QTreeWidgetItem** item) const;
};

// An item of the tree: siblings sort by their text, letter case aside. A table's item also keeps
// the table's real name, which its text shows otherwise (brackets off, double quotes as blanks).
class CTreeItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override;

    static constexpr int kObjectNameRole = Qt::UserRole + 1;
    // The name the engine knows an object item by: the real name it keeps, else its text.
    static QString ObjectName(const QTreeWidgetItem* item);
};

class CLeftView : public QWidget {
    Q_OBJECT
public:
    explicit CLeftView(QWidget* parent = nullptr);
    ~CLeftView() override;
    // The tree control; the same object for the whole run.
    CTreeCtrlCustom* GetTreeCtrl() const { return m_tree; }
    // The picture of an image of the strip.
    QIcon Image(int image) const;
    // Gives every descendant of the item the state; the item itself is not changed.
    static void SetCheckRecursive(QTreeWidgetItem* item, Qt::CheckState state);

    // A new item with its text, image and check box, appended after its last sibling (at the
    // top level when parent is null).
    QTreeWidgetItem* InsertItem(const QString& text, int image, QTreeWidgetItem* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A mouse click on the tree (at the release, before the tree's own handling).
    void OnNMClickTree(const QPoint& viewportPoint);

    QList<QIcon> m_imageList;
    CTreeCtrlCustom* m_tree = nullptr;
    bool m_bDoubleClick = false;
};

class CRightView : public QWidget {
    Q_OBJECT
public:
    explicit CRightView(QWidget* parent = nullptr);
    ~CRightView() override;
    CTabbedDialog* TabbedDialog() const { return m_pTabbedDlg; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CTabbedDialog* m_pTabbedDlg = nullptr;
};
