#pragma once

#include <QRect>

// Window positions and sizes are kept in twips (1/1440 inch) and turned into pixels here only,
// at the screen's logical DPI.
namespace Twips {

int toPixels(double twips);
double fromPixels(int pixels);
QRect rect(double left, double top, double width, double height);

} // namespace Twips
