#include "instrument/transport/GpibBackend.h"

QByteArray withOneTerminator(QByteArray reply)
{
    // Blanks and line ends around the reply are not part of it (trimmed() takes both).
    reply = reply.trimmed();
    reply.append('\n');
    return reply;
}
