#include "shell/player/SaveAsCopy.h"

#include "browse/SaveAsPlan.h"

#include <QMetaObject>

namespace kembo::client {

SaveAsCopy::SaveAsCopy(std::string from, std::string to, QObject* parent)
    : QObject(parent), m_from(std::move(from)), m_to(std::move(to))
{
}

SaveAsCopy::~SaveAsCopy()
{
    m_cancelled = true;
    if (m_worker.joinable())
        m_worker.join();
}

void SaveAsCopy::start()
{
    m_worker = std::thread([this] { run(); });
}

void SaveAsCopy::run()
{
    std::string error;
    const bool saved = SaveAsPlan::copyWithoutOverwrite(
        m_from, m_to,
        [this](std::uint64_t copied, std::uint64_t total) {
            // Queued to this object: dropped, not delivered, once it is gone.
            QMetaObject::invokeMethod(
                this, [this, copied, total] { emit progressed(qint64(copied), qint64(total)); },
                Qt::QueuedConnection);
            return !m_cancelled;
        },
        &error);
    QMetaObject::invokeMethod(
        this, [this, saved, why = QString::fromStdString(error)] { emit finished(saved, why); },
        Qt::QueuedConnection);
}

} // namespace kembo::client
