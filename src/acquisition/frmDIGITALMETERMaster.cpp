/*
 * Builds the window with the two numeric displays, one above the other, and places them in twips
 * converted to pixels. The constructor gives a usable first layout; sizeDisplays() later replaces
 * the geometry of both displays but leaves the window's own size to the caller.
 */
#include "acquisition/frmDIGITALMETERMaster.h"

#include "acquisition/NumericDisplay.h"
#include "coreui/AppContext.h"
#include "coreui/Twips.h"

namespace {
const QString kInitialFormat = QStringLiteral(".##0 \"V\"");
}

frmDIGITALMETERMaster::frmDIGITALMETERMaster(AppContext& ctx, QWidget* parent)
    : QWidget(parent)
    , ctx_(ctx)
{
    setObjectName(QStringLiteral("frmDIGITALMETERMaster"));
    setWindowTitle(QStringLiteral("Digital Screen"));
    setAccessibleName(windowTitle());
    // No close box: the window lives until quit.
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);

    // Parented to this window, so Qt deletes both displays with it.
    DigVM = new NumericDisplay(this);
    DigVM->setObjectName(QStringLiteral("DigVM"));
    DigVM->setAccessibleName(QStringLiteral("Primary display"));
    DigVM->setFormat(kInitialFormat);

    DigSecondM = new NumericDisplay(this);
    DigSecondM->setObjectName(QStringLiteral("DigSecondM"));
    DigSecondM->setAccessibleName(QStringLiteral("Secondary display"));
    DigSecondM->setFormat(kInitialFormat);

    DigVM->setGeometry(Twips::rect(0, 0, 3855, 765));
    // The first display ends at 765 and this one starts at 780, leaving a gap of 15 twips.
    DigSecondM->setGeometry(Twips::rect(0, 780, 3825, 645));
    // The height is the second display's top plus its height, 1425 twips, so both just fit.
    resize(Twips::toPixels(3855), Twips::toPixels(780 + 645));
}

frmDIGITALMETERMaster::~frmDIGITALMETERMaster() = default;

void frmDIGITALMETERMaster::sizeDisplays(double digVmWidth, double digVmHeight, double secondTop,
                                         double secondWidth, double secondHeight)
{
    DigVM->setGeometry(Twips::rect(0, 0, digVmWidth, digVmHeight));
    DigSecondM->setGeometry(Twips::rect(0, secondTop, secondWidth, secondHeight));
}
