#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

// An entry of a SCPI error queue: code and text, as "SYST:ERR?" reports them.
struct ScpiError {
    int code;
    const char* text;
};

// The SCPI side of a command language: header matching by long and short form ("CONFigure" takes
// "CONF" to "CONFIGURE" in any case) and dispatch of a command line to its set or query handler.
// What the commands do belongs to the meter model that registers them.
class ScpiDispatcher {
public:
    // A handler gets the argument text (trimmed, possibly empty) and reports a failure by returning
    // the error; a query handler fills the reply (without its terminator).
    using Handler = std::function<std::optional<ScpiError>(QByteArrayView args, QByteArray& reply)>;

    static constexpr ScpiError undefinedHeader{-113, "Undefined header"};

    struct Outcome {
        std::optional<QByteArray> reply; // a query's reply, ending in one line feed
        std::optional<ScpiError> error;  // what goes into the error queue
    };

    // pattern: the header in long form with the short form in capitals, nodes separated by ':'.
    void add(const char* pattern, Handler set, Handler query = {});

    // One command line without its terminator. A command without '?' has no reply; an unknown
    // header, or a set or query form the header lacks, is undefinedHeader.
    Outcome dispatch(QByteArrayView command) const;

    static bool nodeMatches(QByteArrayView pattern, QByteArrayView node);

private:
    struct Entry {
        QList<QByteArrayView> nodes;
        Handler set;
        Handler query;
    };
    std::vector<Entry> entries_;
};
