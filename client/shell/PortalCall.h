#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <thread>
#include <type_traits>

namespace kembo::client {

/// Runs a blocking portal request off the user-interface thread and hands
/// its result back with one queued call, so a slow portal never freezes a
/// window. `work` runs on a detached worker and must take only copies (never
/// a widget or the shell context); `done` runs on the user-interface thread,
/// and only while `owner` still exists.
///
/// Call from the user-interface thread. Nothing throws out of the worker:
/// the client's fetches and files report failures as values.
class PortalCall
{
public:
    template <class Work, class Done>
    static void run(QObject* owner, Work work, Done done)
    {
        using Result = std::invoke_result_t<Work>;
        QPointer<QObject> guard(owner);
        std::thread([guard, work = std::move(work), done = std::move(done)]() mutable {
            Result result = work();
            QMetaObject::invokeMethod(
                qApp,
                [guard, done = std::move(done), result = std::move(result)]() mutable {
                    if (guard)
                        done(std::move(result));
                },
                Qt::QueuedConnection);
        }).detach();
    }

    /// A request whose answer nobody waits for (the portal is only told):
    /// `work` runs on a detached worker, on copies only.
    template <class Work>
    static void send(Work work)
    {
        std::thread(std::move(work)).detach();
    }
};

} // namespace kembo::client
