/*
 * Converts between twips and pixels, asking for the primary screen's horizontal DPI at each call
 * and using it for heights too.
 */
#include "coreui/Twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace Twips {

namespace {
double logicalDpi()
{
    if (QGuiApplication::instance() != nullptr) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return screen->logicalDotsPerInchX();
    }
    return 96.0;
}
} // namespace

int toPixels(double twips)
{
    // At 96 DPI a pixel is 15 twips: 1000 twips are 66.67 pixels, rounded to 67.
    return int(std::lround(twips * logicalDpi() / 1440.0));
}

double fromPixels(int pixels)
{
    return double(pixels) * 1440.0 / logicalDpi();
}

QRect rect(double left, double top, double width, double height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

} // namespace Twips
