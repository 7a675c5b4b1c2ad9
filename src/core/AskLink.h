#pragma once

// How one thread reaches an object that lives where it is used (the meter's driver, the working
// trace's store): it hands a job to run there. `call` waits for the result; `ask` returns at once
// and gets the result later, on the asking thread. A link that runs jobs at once on the caller's
// thread and one that hands them to another thread look the same to whoever asks.

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QObject;

template <typename Side> class AskLink {
public:
    AskLink() = default;
    virtual ~AskLink() = default;
    AskLink(const AskLink&) = delete;
    AskLink& operator=(const AskLink&) = delete;

    // Runs job where the side lives and waits for its result. A job captures values: it must not
    // reach into a window, which may be on another thread than the side.
    template <typename Fn> auto call(Fn job) -> std::invoke_result_t<Fn, Side&>
    {
        using R = std::invoke_result_t<Fn, Side&>;
        if constexpr (std::is_void_v<R>) {
            runWaiting([&](Side& side) { job(side); });
        } else {
            std::optional<R> result;
            runWaiting([&](Side& side) { result.emplace(job(side)); });
            // Nothing ran (the side has ended): a default answer.
            return result ? std::move(*result) : R{};
        }
    }

    // Runs job where the side lives after every job asked before it, then done(result) on the
    // asking thread, unless receiver is gone by then. A link onto another thread returns at once
    // and answers later, so a window that asks shows the request in flight until done runs.
    template <typename Fn, typename Done> void ask(Fn job, QObject* receiver, Done done)
    {
        using R = std::invoke_result_t<Fn, Side&>;
        if constexpr (std::is_void_v<R>) {
            runLater([job = std::move(job)](Side& side) mutable { job(side); }, receiver,
                     [done = std::move(done)]() mutable { done(); });
        } else {
            // Written on the side's thread before the answer is handed over, read only after.
            auto result = std::make_shared<std::optional<R>>();
            runLater([job = std::move(job), result](Side& side) mutable { result->emplace(job(side)); },
                     receiver,
                     [done = std::move(done), result]() mutable {
                         if (*result)
                             done(std::move(**result));
                     });
        }
    }

    // Runs job where the side lives, in turn, answering nobody.
    void post(std::function<void(Side&)> job) { runLater(std::move(job), nullptr, {}); }

protected:
    virtual void runWaiting(const std::function<void(Side&)>& job) = 0;
    // Runs job, then answer on the asking thread unless receiver is gone (or was none).
    virtual void runLater(std::function<void(Side&)> job, QPointer<QObject> receiver,
                          std::function<void()> answer) = 0;
};
