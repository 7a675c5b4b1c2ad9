#pragma once

#include "acquisition/DisplayFormat.h"

#include <QColor>
#include <QString>
#include <QWidget>

// A large numeric display: a number drawn with a seven-segment face (the "DSEG7 Classic" font
// where installed, a monospace font otherwise) followed by its unit. What it shows is also its
// accessible text and value, so screen readers and tests read the same text.
class NumericDisplay : public QWidget {
    Q_OBJECT

public:
    explicit NumericDisplay(QWidget* parent = nullptr);
    ~NumericDisplay() override;

    // A value is a current reading: the display shows it until setNoReading().
    void setValue(double value);
    // No reading is current (the link is DEAD, or none was taken yet): every digit of the format
    // shows as a dimmed "-", the unit and the layout stay. The initial state.
    void setNoReading();
    bool readingCurrent() const { return current_; }
    // A text that reads as a number shows that number; any other text (empty included) leaves
    // the display as it is. Returns whether the value was taken.
    bool setValue(const QString& text);
    double value() const { return value_; }

    // The format text (see DisplayFormat); the shown text follows at once.
    void setFormat(const QString& formatText);
    QString format() const { return format_.text(); }
    const DisplayFormat& displayFormat() const { return format_; }

    // The colour of the digits.
    void setForeColor(const QColor& color);
    QColor foreColor() const { return foreColor_; }
    void setBackColor(const QColor& color);
    QColor backColor() const { return backColor_; }

    // What the display shows now: number, blanks, unit. Screen readers get this text, so
    // whatever the display shows instead of a number (an overload) belongs in it too.
    QString text() const { return shown_; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    DisplayFormat format_;
    double value_ = 0.0;
    bool current_ = false;
    QString shown_;
    QColor foreColor_{0, 255, 0};
    QColor backColor_{Qt::black};
};
