#pragma once

#include <QString>
#include <QWidget>

#include <array>

// A circular dial with a scale from bottom to top end, tick labels, a caption and four pointers:
// 1 the needle, 2 the low limit, 3 the high limit, 4 the relative reference. Pointer values
// beyond the scale's ends are kept as given and drawn at the end they passed.
class MeterDial : public QWidget {
    Q_OBJECT

public:
    explicit MeterDial(QWidget* parent = nullptr);

    void setScale(double bottom, double top);
    double scaleBottom() const { return bottom_; }
    double scaleTop() const { return top_; }
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }
    // k = 1 … 4.
    void setPointer(int k, double value);
    double pointer(int k) const;
    double value() const { return pointers_[0]; }
    // Whether the needle shows a current reading; without one (DEAD, none taken yet) it is drawn
    // faint and the dial tells "no reading". The initial state is none.
    void setNeedleCurrent(bool current);
    bool needleCurrent() const { return needleCurrent_; }

    // What the dial shows, for accessibility tools: "7 x100 V".
    QString valueText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();

    double bottom_ = -12.0;
    double top_ = 12.0;
    QString caption_;
    std::array<double, 4> pointers_{};
    bool needleCurrent_ = false;
};
