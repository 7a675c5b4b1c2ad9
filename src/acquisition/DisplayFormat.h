#pragma once

#include <QString>

// The format text of a numeric display: a number pattern of "0", "#" and at most one ".", then
// optionally blanks and a unit literal in double quotes, e.g. `.##0 "V"`. The count of "0" and "#"
// after the "." is the number of decimals; the integer part is always shown in full; the blanks
// are shown between number and unit. A plain value type, so it is tested without a widget.
class DisplayFormat {
public:
    DisplayFormat() = default;
    explicit DisplayFormat(const QString& formatText);

    // The format text as it was written.
    const QString& text() const { return text_; }
    // Everything before the unit literal: the number pattern and the blanks after it.
    const QString& patternPart() const { return patternPart_; }
    int decimals() const { return decimals_; }
    // The text between the double quotes; empty when there is none.
    const QString& unit() const { return unit_; }

    // The value as shown: the number with its decimals, the blanks, the unit.
    QString apply(double value) const;
    // Only the number part of apply().
    QString number(double value) const;
    // The blanks and unit shown after the number.
    QString suffix() const;

    // A format text made of a pattern part and a unit: pattern, '"', unit, '"'.
    static QString compose(const QString& patternPart, const QString& unit);

private:
    QString text_;
    QString patternPart_;
    QString unit_;
    int decimals_ = 0;
};
