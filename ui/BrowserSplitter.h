#pragma once

#include <QSplitter>
#include <QSplitterHandle>

// The bar between the two browsers. While it is dragged a line shows the new place; the panes are
// resized on release. The upper pane closes completely when dragged to 30 pixels or less, and the
// lower pane keeps at least 30 pixels (pixels at 96 dots per inch, scaled with the screen's setting).
class BrowserSplitter : public QSplitter
{
    Q_OBJECT

public:
    static constexpr int MinimumPane = 30;

    explicit BrowserSplitter(QWidget *parent = nullptr);

    // MinimumPane on this screen.
    int minimumPane() const;

    // Where the bar may stand when dragged to handlePosition (the upper pane's height).
    int legalHandlePosition(int handlePosition) const;

    void showDragLine(int handlePosition);
    void hideDragLine();
    void placeHandle(int handlePosition);

protected:
    QSplitterHandle *createHandle() override;

private:
    int paneSpace() const;
};

class BrowserSplitterHandle : public QSplitterHandle
{
    Q_OBJECT

public:
    explicit BrowserSplitterHandle(BrowserSplitter *parent);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int handlePositionAt(const QMouseEvent *event) const;

    BrowserSplitter *m_splitter;
    int m_grabOffset = 0;
    bool m_dragging = false;
};
