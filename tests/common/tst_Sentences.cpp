/*
 * Compares raw library messages with the sentences expected from them. Each row pairs the two
 * texts, and the one test method converts the first and compares the result with the second.
 */
#include "common/Sentences.h"

#include <QTest>

// Messages of libraries shown as sentences: lines they run together become sentences of their
// own.
class tst_Sentences : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void asSentences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The line break and tab turn into a stop and one blank, while the question mark already
        // there gets no stop after it.
        QTest::newRow("two lines of libpq") << "connection to server at \"127.0.0.1\", port 5 failed: "
                                               "Connection refused\n\tIs the server running "
                                               "on that host and accepting TCP/IP connections?\n"
                                            << "Connection to server at \"127.0.0.1\", port 5 failed: "
                                               "Connection refused. Is the server running "
                                               "on that host and accepting TCP/IP connections?";
        QTest::newRow("one line, no stop") << "  no such device "
                                           << "No such device.";
        QTest::newRow("ends with its own stop") << "Time-out: no reply within 200 ms."
                                                << "Time-out: no reply within 200 ms.";
        // Lines of blanks vanish without leaving stops behind: "first" gains a capital and a stop,
        // "second!" only the capital.
        QTest::newRow("blank lines") << "\n \nfirst\n\n  second!\n"
                                     << "First. Second!";
        QTest::newRow("empty") << ""
                               << "";
    }
    void asSentences()
    {
        QFETCH(QString, text);
        // The leading :: is needed, as the slot of the same name hides the free function here.
        QTEST(::asSentences(text), "shown");
    }
};

QTEST_MAIN(tst_Sentences)
#include "tst_Sentences.moc"
