#include "instrument/transport/GpibIo.h"

#include "instrument/transport/GpibBackend.h"
#include "instrument/virtual/VirtualMeter.h"

namespace {

QString addressError(int address)
{
    return QStringLiteral("GPIB primary address %1 is not 0 to 30").arg(address);
}

} // namespace

GpibIo::GpibIo(const IoConfig& config, QObject* parent)
    : MeterIo(parent)
    , config_(config)
{
}

GpibIo::~GpibIo()
{
    close();
}

IoResult GpibIo::configure()
{
    // A controller already set up for this meter stays as it is: setting it up again (and
    // letting the meter go to local first) at every connection step would drop the meter to its
    // front panel between two readings.
    if (backend_ && backendKind_ == config_.gpibInterface && backend_->isOpen() &&
        backend_->serves(config_, primaryAddress_))
        return IoResult::success();
    close();
    if (primaryAddress_ < 0 || primaryAddress_ > highestPrimaryAddress)
        return IoResult::failed(addressError(primaryAddress_));
    switch (config_.gpibInterface) {
    case IoConfig::GpibInterface::LibGpib:
        backend_ = makeLibGpibBackend(config_, primaryAddress_);
        break;
    case IoConfig::GpibInterface::PrologixSerial:
        backend_ = makePrologixBackend(config_, primaryAddress_, false);
        break;
    case IoConfig::GpibInterface::PrologixTcp:
        backend_ = makePrologixBackend(config_, primaryAddress_, true);
        break;
    case IoConfig::GpibInterface::Virtual:
        // The meter lives as long as this object, so its state survives a new connection step
        // as a real meter's does.
        if (!virtualMeter_)
            virtualMeter_ = std::make_unique<VirtualMeter>(clock_);
        backend_ = makeVirtualBackend(*virtualMeter_);
        break;
    }
    backendKind_ = config_.gpibInterface;
    IoResult opened = backend_->open();
    if (!opened.ok())
        backend_.reset();
    return opened;
}

IoResult GpibIo::write(const QByteArray& text)
{
    if (!backend_)
        return IoResult::failed(QStringLiteral("GPIB not configured"));
    return backend_->write(text);
}

IoResult GpibIo::read()
{
    if (!backend_)
        return IoResult::failed(QStringLiteral("GPIB not configured"));
    return backend_->read();
}

void GpibIo::discardPendingInput()
{
    if (backend_)
        backend_->discard();
}

QByteArrayList GpibIo::discardUnsolicited()
{
    return backend_ ? backend_->discardLines() : QByteArrayList();
}

void GpibIo::goToLocal()
{
    if (backend_)
        backend_->goToLocal();
}

void GpibIo::clearDevice()
{
    if (backend_)
        backend_->clearDevice();
}

void GpibIo::close()
{
    if (backend_)
        backend_->goToLocalAndClose();
    backend_.reset();
}

bool GpibIo::isOpen() const
{
    return backend_ && backend_->isOpen();
}
