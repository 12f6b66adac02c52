/*
 * A vertical splitter whose own handle replaces Qt's dragging. A left press on the handle records
 * where in the bar it was grabbed. Each move shows a rubber-band line at the clamped position.
 * Release hides the line and calls placeHandle, which resizes both panes through
 * legalHandlePosition, so the preview line and the final place agree.
 */
#include "ui/BrowserSplitter.h"

#include "ui/DesignScale.h"

#include <QMouseEvent>

#include <algorithm>

BrowserSplitter::BrowserSplitter(QWidget *parent)
    : QSplitter(Qt::Vertical, parent)
{
    // The panes keep their sizes while dragging; only placeHandle changes them.
    setOpaqueResize(false);
    // Lets the upper pane be given height 0 when legalHandlePosition returns 0.
    setChildrenCollapsible(true);
}

int BrowserSplitter::paneSpace() const
{
    // The height left for the two panes once the bar is taken out.
    return height() - handleWidth();
}

int BrowserSplitter::minimumPane() const
{
    return DesignScale(*this)(MinimumPane);
}

int BrowserSplitter::legalHandlePosition(int handlePosition) const
{
    const int minimum = minimumPane();
    // Caps the upper pane so the lower keeps the minimum, then closes the upper pane at or below
    // the minimum. With height 600, bar 6 and minimum 30, space is 594: a drag to 580 gives 564,
    // and a drag to 25, to 30 or to a negative point gives 0.
    int position = std::min(handlePosition, paneSpace() - minimum);
    if (position <= minimum)
        position = 0;
    return position;
}

void BrowserSplitter::showDragLine(int handlePosition)
{
    setRubberBand(handlePosition);
}

void BrowserSplitter::hideDragLine()
{
    setRubberBand(-1);
}

void BrowserSplitter::placeHandle(int handlePosition)
{
    const int upper = legalHandlePosition(handlePosition);
    // The two sizes always add up to paneSpace, so nothing is left over for the layout to spread.
    setSizes({upper, paneSpace() - upper});
    // setSizes does not emit splitterMoved, so it is emitted here with the index of the handle
    // above the second pane.
    emit splitterMoved(upper, 1);
}

QSplitterHandle *BrowserSplitter::createHandle()
{
    return new BrowserSplitterHandle(this);
}

BrowserSplitterHandle::BrowserSplitterHandle(BrowserSplitter *parent)
    : QSplitterHandle(Qt::Vertical, parent)
    , m_splitter(parent)
{
}

int BrowserSplitterHandle::handlePositionAt(const QMouseEvent *event) const
{
    // The cursor in splitter coordinates, less the grab offset, so the bar's top follows the point
    // first grabbed.
    return m_splitter->mapFromGlobal(event->globalPosition().toPoint()).y() - m_grabOffset;
}

void BrowserSplitterHandle::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are not handed to the base class, so Qt's own drag never starts.
    if (event->button() != Qt::LeftButton)
        return;
    // Positions are those of the visible bar, which lies inside the handle's wider grab area.
    m_grabOffset = event->position().toPoint().y() - contentsRect().top();
    m_dragging = true;
}

void BrowserSplitterHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // The line is drawn where a release here would put the bar.
    m_splitter->showDragLine(m_splitter->legalHandlePosition(handlePositionAt(event)));
}

void BrowserSplitterHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_splitter->hideDragLine();
    // placeHandle clamps the raw position itself. A release of another button leaves the drag
    // running.
    m_splitter->placeHandle(handlePositionAt(event));
}
