#pragma once
// The two panes of the frame's splitter. The left one holds the object tree; the right one
// will hold the record pane.
#include <QWidget>

class QTreeWidget;

class CLeftView : public QWidget {
    Q_OBJECT
public:
    explicit CLeftView(QWidget* parent = nullptr);
    ~CLeftView() override;
    // The tree control; the same object for the whole run.
    QTreeWidget* GetTreeCtrl() const { return m_tree; }

private:
    QTreeWidget* m_tree = nullptr;
};

class CRightView : public QWidget {
    Q_OBJECT
public:
    explicit CRightView(QWidget* parent = nullptr);
    ~CRightView() override;
};
