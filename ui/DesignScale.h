#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// The windows' places and sizes are drawn at 96 dots per inch; on a screen whose logical DPI is
// set higher (a desktop's larger text setting, QT_FONT_DPI) they grow by the same factor as the
// fonts, so the windows look as at 96, only larger. A device pixel ratio (QT_SCALE_FACTOR, a
// high-density screen) is Qt's own scaling and leaves the logical DPI, and so this factor, alone.
class DesignScale
{
public:
    // The factor of the screen `widget` is on (the primary screen before it is shown).
    explicit DesignScale(const QWidget &widget);
    explicit DesignScale(double factor)
        : m_factor(factor)
    {
    }

    double factor() const { return m_factor; }
    int operator()(int designPixels) const;
    // The length of the stretch drawn from `from` for `length` pixels: both its ends scaled, so
    // that neighbours that touch as drawn still touch.
    int span(int from, int length) const { return (*this)(from + length) - (*this)(from); }
    QSize operator()(const QSize &design) const;
    QRect operator()(const QRect &design) const;

private:
    double m_factor = 1.0;
};
