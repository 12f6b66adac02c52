/*
 * Moves the focus along a given list of controls, skipping those that are hidden, disabled or not
 * reached by Tab.
 */
#include "ui/TabChain.h"

#include <QApplication>
#include <QWidget>

namespace {

bool takesTabFocus(const QWidget *widget)
{
    const QWidget *target = widget->focusProxy() ? widget->focusProxy() : widget;
    return widget->isVisible() && widget->isEnabled() && (target->focusPolicy() & Qt::TabFocus);
}

} // namespace

bool moveFocusAlong(const QList<QWidget *> &chain, bool next)
{
    const QWidget *focus = QApplication::focusWidget();
    // The innermost control of the chain that holds the focus: a list in a table's row, not the table.
    qsizetype current = -1;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        const QWidget *control = chain.at(i);
        // A later control that lies inside the one found so far replaces it.
        if (control && focus && (control == focus || control->isAncestorOf(focus))
            && (current < 0 || chain.at(current)->isAncestorOf(control)))
            current = i;
    }
    if (current < 0)
        return false;
    const qsizetype count = chain.size();
    for (qsizetype step = 1; step < count; ++step) {
        // Wraps both ways: with 5 controls, current 0 and going back, (-1 % 5 + 5) % 5 gives 4.
        QWidget *candidate = chain.at(((next ? current + step : current - step) % count + count) % count);
        if (candidate && takesTabFocus(candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // Still true when no other control can take the focus, so the window's own order does not step
    // in.
    return true;
}
