#include "ui/Panes.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

CLeftView::CLeftView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LeftView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("ObjectTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    layout->addWidget(m_tree);
}

CLeftView::~CLeftView() = default;

CRightView::CRightView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RightView"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
}

CRightView::~CRightView() = default;
