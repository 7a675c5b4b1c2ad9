#include "instrument/transport/GpibBackend.h"

QByteArray withOneTerminator(QByteArray reply)
{
    while (reply.endsWith('\n') || reply.endsWith('\r'))
        reply.chop(1);
    reply.append('\n');
    return reply;
}
