// The sample writer without a window (Appender.h); the "dialog" mode is records_dialog_appender's.

#include "Appender.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return appender::run(argc, argv);
}
