#pragma once

#include <QString>

#include <functional>
#include <utility>

// An input slot of a window: other windows write a text into it and the window's reaction runs
// when the text changes, as a hidden text box with a change handler would.
class TextSlot {
public:
    using Handler = std::function<void()>;

    TextSlot() = default;
    explicit TextSlot(Handler onChange)
        : onChange_(std::move(onChange))
    {
    }

    void setHandler(Handler onChange) { onChange_ = std::move(onChange); }

    // Runs the handler only when the text really changes.
    void setText(const QString& text)
    {
        if (text == text_)
            return;
        text_ = text;
        if (onChange_)
            onChange_();
    }
    const QString& text() const { return text_; }

private:
    QString text_;
    Handler onChange_;
};
