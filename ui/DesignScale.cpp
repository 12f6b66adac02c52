/*
 * Scales lengths drawn at 96 dots per inch by the widget's logical DPI, rounding each to the
 * nearest pixel; rectangles scale their corner and get their sides through span.
 */
#include "ui/DesignScale.h"

#include <QWidget>

#include <cmath>

DesignScale::DesignScale(const QWidget &widget)
    : m_factor(widget.logicalDpiY() / 96.0)
{
}

int DesignScale::operator()(int designPixels) const
{
    // At factor 1.5, 75 becomes 112.5 and rounds away from zero to 113.
    return static_cast<int>(std::lround(designPixels * m_factor));
}

QSize DesignScale::operator()(const QSize &design) const
{
    return {(*this)(design.width()), (*this)(design.height())};
}

QRect DesignScale::operator()(const QRect &design) const
{
    return {(*this)(design.left()), (*this)(design.top()), span(design.left(), design.width()),
            span(design.top(), design.height())};
}
