/*
 * Matches SCPI command lines against registered header patterns and calls the handler found.
 * Registration splits a pattern into nodes at the colons; dispatch cuts a line into header and
 * arguments, splits the header the same way and takes the first entry whose nodes all match. The
 * stored nodes are views, so the pattern text must outlive the dispatcher, as string literals do.
 */
#include "instrument/virtual/ScpiDispatcher.h"

#include <cctype>

namespace {

QList<QByteArrayView> splitNodes(QByteArrayView header)
{
    QList<QByteArrayView> nodes;
    qsizetype start = 0;
    // Runs one step past the last character, so the final node is appended too; an empty header
    // gives one empty node.
    for (qsizetype i = 0; i <= header.size(); ++i) {
        if (i == header.size() || header[i] == ':') {
            nodes.append(header.sliced(start, i - start));
            start = i + 1;
        }
    }
    return nodes;
}

} // namespace

bool ScpiDispatcher::nodeMatches(QByteArrayView pattern, QByteArrayView node)
{
    qsizetype shortLength = 0;
    while (shortLength < pattern.size() &&
           (std::isupper(uchar(pattern[shortLength])) || std::isdigit(uchar(pattern[shortLength])) ||
            pattern[shortLength] == '*' || pattern[shortLength] == '+'))
        ++shortLength;
    // For "CONFigure" the short length is 4: "CONF" and "config" match, "CON" is too short, and
    // "CONFX" fails at its fifth character.
    if (node.size() < shortLength || node.size() > pattern.size())
        return false;
    for (qsizetype i = 0; i < node.size(); ++i) {
        if (std::toupper(uchar(node[i])) != std::toupper(uchar(pattern[i])))
            return false;
    }
    return true;
}

void ScpiDispatcher::add(const char* pattern, Handler set, Handler query)
{
    entries_.push_back({splitNodes(QByteArrayView(pattern)), std::move(set), std::move(query)});
}

ScpiDispatcher::Outcome ScpiDispatcher::dispatch(QByteArrayView command) const
{
    QByteArrayView text = command.trimmed();
    qsizetype split = 0;
    while (split < text.size() && text[split] != ' ' && text[split] != '\t')
        ++split;
    QByteArrayView header = text.first(split);
    const QByteArrayView args = text.sliced(split).trimmed();
    const bool isQuery = header.endsWith('?');
    if (isQuery)
        header.chop(1);
    // One leading colon is dropped, so ":READ" and "READ" find the same entry.
    if (header.startsWith(':'))
        header = header.sliced(1);

    const Entry* entry = nullptr;
    if (!header.isEmpty()) {
        const QList<QByteArrayView> nodes = splitNodes(header);
        for (const Entry& candidate : entries_) {
            if (candidate.nodes.size() != nodes.size())
                continue;
            bool all = true;
            for (qsizetype i = 0; i < nodes.size() && all; ++i)
                all = nodeMatches(candidate.nodes[i], nodes[i]);
            if (all) {
                entry = &candidate;
                break;
            }
        }
    }
    const Handler* handler = entry ? (isQuery ? &entry->query : &entry->set) : nullptr;
    if (!handler || !*handler)
        return {std::nullopt, undefinedHeader};
    QByteArray reply;
    if (auto e = (*handler)(args, reply))
        return {std::nullopt, *e};
    if (!isQuery)
        return {};
    return {reply + '\n', std::nullopt};
}
