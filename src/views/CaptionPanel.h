#pragma once

#include <QLabel>

// A sunken captioned panel; reports a mouse press (the statistics panels MAX and MIN are click
// targets). Its accessible name is its fixed caption ("MAX:"); the text it shows follows. Made
// focusable with setFocusPolicy, it also reports Space and Enter, and shows its focus. A new text
// repaints the text alone, not the frame.
class CaptionPanel : public QLabel {
    Q_OBJECT

public:
    CaptionPanel(const QString& objectName, const QString& caption, QWidget* parent);

    // Hides QLabel::setText so that accessibility tools hear of the change; a call through a
    // QLabel pointer still shows the text, and what they read stays right.
    void setText(const QString& text);
    // The caption followed by what the panel shows.
    void show(const QString& value) { setText(caption_ + value); }
    const QString& caption() const { return caption_; }
    // What the panel shows after its caption (its accessible value).
    QString shownValue() const;
    // Makes the panel at least wide enough for `widest`, its longest text, whole.
    void reserveWidthFor(const QString& widest);
    // The text does not fit the panel: it is shown cut with "…", the whole of it in the tool tip.
    bool elided() const;

Q_SIGNALS:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect textArea() const;

    QString caption_;
};
