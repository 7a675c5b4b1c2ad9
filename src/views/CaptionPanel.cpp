#include "views/CaptionPanel.h"

#include <QMouseEvent>

CaptionPanel::CaptionPanel(const QString& objectName, const QString& caption, QWidget* parent)
    : QLabel(caption, parent)
    , caption_(caption)
{
    setObjectName(objectName);
    setAccessibleName(caption.isEmpty() ? objectName : caption);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setIndent(4);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void CaptionPanel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    Q_EMIT pressed();
}
