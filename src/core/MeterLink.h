#pragma once

// How a window reaches the meter: it never touches the driver itself but hands a job to run where
// the driver lives (`call`), and reads what it shows of the meter from a copy (`shown`). The link
// made with the context runs jobs at once on the caller's thread, where the driver lives while no
// meter thread holds it; one that hands the jobs to the meter thread takes its place later without
// a change to any window.

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class clsQTV5710;
class QObject;

// What the windows show of the meter without asking it.
struct MeterShown {
    QString unitPrimary;
    QString unitSecond;
    bool ready = false;
    QString identity; // the meter's last identification reply
};

class MeterLink {
public:
    explicit MeterLink(clsQTV5710& meter);
    virtual ~MeterLink() = default;
    MeterLink(const MeterLink&) = delete;
    MeterLink& operator=(const MeterLink&) = delete;

    // Runs job with the driver where it lives and waits for its result. A job captures values: it
    // must not reach into a window, which may be on another thread than the driver.
    template <typename Fn> auto call(Fn job) -> std::invoke_result_t<Fn, clsQTV5710&>
    {
        using R = std::invoke_result_t<Fn, clsQTV5710&>;
        if constexpr (std::is_void_v<R>) {
            runWaiting([&](clsQTV5710& meter) { job(meter); });
        } else {
            std::optional<R> result;
            runWaiting([&](clsQTV5710& meter) { result.emplace(job(meter)); });
            // Nothing ran (the meter's side has ended): a default answer.
            return result ? std::move(*result) : R{};
        }
    }

    // Runs job with the driver where it lives after every job asked before it, then done(result)
    // on the asking thread, unless receiver is gone by then. This link runs both at once; a link
    // onto the meter thread returns at once and answers later, so a window that asks shows the
    // request in flight until done runs.
    template <typename Fn, typename Done> void ask(Fn job, QObject* receiver, Done done)
    {
        using R = std::invoke_result_t<Fn, clsQTV5710&>;
        if constexpr (std::is_void_v<R>) {
            runLater([job = std::move(job)](clsQTV5710& meter) mutable { job(meter); }, receiver,
                     [done = std::move(done)]() mutable { done(); });
        } else {
            // Written on the driver's side before the answer is handed over, read only after.
            auto result = std::make_shared<std::optional<R>>();
            runLater(
                [job = std::move(job), result](clsQTV5710& meter) mutable { result->emplace(job(meter)); },
                receiver,
                [done = std::move(done), result]() mutable {
                    if (*result)
                        done(std::move(**result));
                });
        }
    }

    // The units, readiness and identity as the driver had them after its last job or reading.
    virtual MeterShown shown() const;

    // The copy taken on the driver's side.
    static MeterShown copyOf(const clsQTV5710& meter);

protected:
    virtual void runWaiting(const std::function<void(clsQTV5710&)>& job);
    // Runs job, then answer on the asking thread unless receiver is gone.
    virtual void runLater(std::function<void(clsQTV5710&)> job, QPointer<QObject> receiver,
                          std::function<void()> answer);

    clsQTV5710& meter_;
};
