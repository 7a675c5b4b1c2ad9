#pragma once

// How a window reaches the meter: it never touches the driver itself but hands a job to run where
// the driver lives (`call`), and reads what it shows of the meter from a copy (`shown`). The link
// made with the context runs jobs at once on the caller's thread, where the driver lives while no
// meter thread holds it; one that hands the jobs to the meter thread takes its place later without
// a change to any window.

#include <QString>

#include <functional>
#include <optional>
#include <type_traits>

class clsQTV5710;

// What the windows show of the meter without asking it.
struct MeterShown {
    QString unitPrimary;
    QString unitSecond;
    bool ready = false;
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

    // The units and readiness as the driver had them after its last job or reading.
    virtual MeterShown shown() const;

    // The copy taken on the driver's side.
    static MeterShown copyOf(const clsQTV5710& meter);

protected:
    virtual void runWaiting(const std::function<void(clsQTV5710&)>& job);

    clsQTV5710& meter_;
};
