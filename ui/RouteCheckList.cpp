#include "ui/RouteCheckList.h"

#include "import/GermanNameOrder.h"
#include "ui/DesignScale.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

class FixedHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Drawn at 96 dots per inch; never lower than its text.
        const int drawn = option.widget ? DesignScale(*option.widget)(RouteCheckList::ItemHeight) : RouteCheckList::ItemHeight;
        size.setHeight(std::max(drawn, option.fontMetrics.height()));
        return size;
    }
};

} // namespace

RouteCheckList::RouteCheckList(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new FixedHeightDelegate(this));
    setUniformItemSizes(true);
    // A press on a tick box goes to the box alone; a click there selects the item all the same.
    connect(this, &QListWidget::clicked, this, [this](const QModelIndex &index) {
        m_clickedOnRelease = true;
        setCurrentIndex(index);
        emit itemChosen();
    });
}

void RouteCheckList::addRoute(const QString &name)
{
    int index = count();
    while (index > 0 && germanNameLess(name, item(index - 1)->text()))
        --index;
    auto *entry = new QListWidgetItem(name);
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    entry->setCheckState(Qt::Unchecked);
    // The list is narrow: a long name shows whole on hover.
    entry->setToolTip(name);
    insertItem(index, entry);
}

void RouteCheckList::keyPressEvent(QKeyEvent *event)
{
    const int before = currentRow();
    const bool wasSelected = currentItem() && currentItem()->isSelected();
    QListWidget::keyPressEvent(event);
    const bool isSelected = currentItem() && currentItem()->isSelected();
    if (currentRow() != before || isSelected != wasSelected)
        emit itemChosen();
}

void RouteCheckList::mousePressEvent(QMouseEvent *event)
{
    m_currentRowAtPress = currentRow();
    QListWidget::mousePressEvent(event);
}

void RouteCheckList::mouseReleaseEvent(QMouseEvent *event)
{
    // A press on one item and a release on another is no click, but it selects an item too.
    m_clickedOnRelease = false;
    QListWidget::mouseReleaseEvent(event);
    if (!m_clickedOnRelease && event->button() == Qt::LeftButton && currentRow() != m_currentRowAtPress)
        emit itemChosen();
}
