#pragma once

#include <QString>

// qtv5170 --move-records-to-server: copies the trace records of the local file of the application
// folder to the records server of its QTV-5170.ini, and removes each from the file once the server
// holds it. Prints what it did; returns the exit code (0 when every record moved).
int moveRecordsToServer(const QString& requestedFolder);
