#pragma once

#include <QListWidget>

// The candidate list: route names in German order without regard to case, a tick box in front of
// each item, at most one selected item.
class RouteCheckList : public QListWidget
{
    Q_OBJECT

public:
    static constexpr int ItemHeight = 13;

    explicit RouteCheckList(QWidget *parent = nullptr);

    // Inserts behind the names that sort equal to it, so equal names keep their order of adding.
    void addRoute(const QString &name);

signals:
    // The user clicked an item (its text or its tick box), dragged the selection to an item with the
    // mouse, or moved the selection with the keyboard.
    void itemChosen();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_currentRowAtPress = -1;
    bool m_clickedOnRelease = false;
};
