/*
 * Stands in for a bus connection with a simulated meter. A write runs its command at once and
 * keeps the reply; the next read hands that reply over once, and a read with nothing kept reports
 * a time-out.
 */
#include "instrument/transport/GpibBackend.h"
#include "instrument/virtual/VirtualMeter.h"

#include <optional>

namespace {

class VirtualBackend final : public GpibBackend {
public:
    explicit VirtualBackend(VirtualMeter& meter)
        : meter_(&meter)
    {
    }

    IoResult open() override
    {
        pending_.reset();
        return IoResult::success();
    }

    IoResult write(const QByteArray& text) override
    {
        QByteArray command = text;
        // The command goes to the meter without its line ending, however many CR and LF characters
        // end it.
        while (command.endsWith('\n') || command.endsWith('\r'))
            command.chop(1);
        // A command without a reply overwrites pending_ too, dropping an unread earlier reply.
        pending_ = meter_->execute(command);
        return IoResult::success();
    }

    IoResult read() override
    {
        if (!pending_)
            return IoResult::timedOut(QStringLiteral("Time-out: no reply"));
        QByteArray reply = withOneTerminator(*pending_);
        pending_.reset();
        return IoResult::success(std::move(reply));
    }

    void discard() override {}
    void clearDevice() override { pending_.reset(); }
    void goToLocalAndClose() override { pending_.reset(); }
    bool isOpen() const override { return true; }

private:
    VirtualMeter* meter_;
    std::optional<QByteArray> pending_;
};

} // namespace

std::unique_ptr<GpibBackend> makeVirtualBackend(VirtualMeter& meter)
{
    return std::make_unique<VirtualBackend>(meter);
}
