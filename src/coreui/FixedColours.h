#pragma once

#include <QColor>
#include <QPalette>

#include <algorithm>
#include <cmath>

// A control whose background colour is fixed keeps its text readable under any desktop theme:
// the text colour is fixed with it, black or white, whichever stands out more.
namespace FixedColours {

// Relative luminance of an sRGB colour (0 black to 1 white).
inline double luminance(const QColor& colour)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// Contrast ratio of two colours, 1 (the same) to 21 (black on white).
inline double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline QColor textOn(const QColor& background)
{
    return contrast(background, Qt::black) >= contrast(background, Qt::white) ? QColor(Qt::black)
                                                                              : QColor(Qt::white);
}

// Sets the background role and, with it, the text role that is drawn on it.
inline void setBackground(QPalette& palette, QPalette::ColorRole role, const QColor& colour)
{
    palette.setColor(role, colour);
    const QPalette::ColorRole text = role == QPalette::Base     ? QPalette::Text
                                     : role == QPalette::Button ? QPalette::ButtonText
                                                                : QPalette::WindowText;
    palette.setColor(text, textOn(colour));
}

} // namespace FixedColours
