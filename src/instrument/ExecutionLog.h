#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

// The driver's execution log: text appended line by line ("Execute Start: [...]\r\n"), kept as a
// ring of its last lines so that a month-long run holds a bounded amount, and written whole to its
// file when asked. It reads as the QString it replaces (+=, contains, the text itself), so callers
// need no change.
class ExecutionLog {
public:
    static constexpr qsizetype defaultLineLimit = 1000;

    ExecutionLog& operator+=(const QString& text)
    {
        text_ += text;
        lines_ += text.count(u'\n');
        // A quarter more than the limit before the oldest go: the text moves rarely.
        if (lines_ > limit_ + limit_ / 4)
            dropOldest(lines_ - limit_);
        return *this;
    }
    operator const QString&() const { return text_; }
    const QString& text() const { return text_; }

    bool isEmpty() const { return text_.isEmpty(); }
    qsizetype size() const { return text_.size(); }
    bool contains(const QString& part) const { return text_.contains(part); }
    QString right(qsizetype n) const { return text_.right(n); }
    QString mid(qsizetype from, qsizetype n = -1) const { return text_.mid(from, n); }
    // The rest of QString's reading members, as they are.
    template <typename... A> auto count(A&&... a) const { return text_.count(std::forward<A>(a)...); }
    template <typename... A> auto indexOf(A&&... a) const { return text_.indexOf(std::forward<A>(a)...); }
    template <typename... A> auto lastIndexOf(A&&... a) const
    {
        return text_.lastIndexOf(std::forward<A>(a)...);
    }
    template <typename... A> auto split(A&&... a) const { return text_.split(std::forward<A>(a)...); }
    template <typename... A> auto startsWith(A&&... a) const
    {
        return text_.startsWith(std::forward<A>(a)...);
    }
    template <typename... A> auto endsWith(A&&... a) const { return text_.endsWith(std::forward<A>(a)...); }
    QByteArray toLatin1() const { return text_.toLatin1(); }
    void clear()
    {
        text_.clear();
        lines_ = 0;
    }

    // Lines kept at least; the ring holds up to a quarter more before it drops the oldest.
    qsizetype lineLimit() const { return limit_; }
    void setLineLimit(qsizetype limit)
    {
        limit_ = limit > 0 ? limit : 1;
        if (lines_ > limit_)
            dropOldest(lines_ - limit_);
    }
    // Lines dropped from the front over the log's life.
    qint64 droppedLines() const { return dropped_; }

    friend bool operator==(const ExecutionLog& log, const QString& text) { return log.text_ == text; }

private:
    void dropOldest(qsizetype n)
    {
        qsizetype at = 0;
        for (qsizetype i = 0; i < n; ++i)
            at = text_.indexOf(u'\n', at) + 1;
        text_.remove(0, at);
        // Keeps the text's memory to what the ring holds.
        text_.squeeze();
        lines_ -= n;
        dropped_ += n;
    }

    QString text_;
    qsizetype lines_ = 0;
    qsizetype limit_ = defaultLineLimit;
    qint64 dropped_ = 0;
};
