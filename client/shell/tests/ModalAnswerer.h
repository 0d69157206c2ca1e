#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace kembo::client::test {

/// Answers the modal windows a test's clicks open: every message box is
/// recorded (caption and text) and closed with OK; any other modal window
/// goes to the handler queued for it, once. Runs on a timer of the event
/// loop, so it also answers inside the modal loops it closes.
class ModalAnswerer : public QObject
{
public:
    struct Box
    {
        QString caption;
        QString text;
    };
    using Handler = std::function<void(QWidget* modal)>;

    ModalAnswerer()
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        m_timer.start();
    }

    /// The next modal window that is not a message box goes to `handler`.
    void expect(Handler handler) { m_handlers.push_back(std::move(handler)); }

    const std::vector<Box>& boxes() const { return m_boxes; }
    QString lastText() const { return m_boxes.empty() ? QString() : m_boxes.back().text; }
    std::size_t count() const { return m_boxes.size(); }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        for (const QPointer<QWidget>& taken : m_taken)
            if (taken == modal)
                return; // its handler is still at work
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            m_boxes.push_back({box->windowTitle(), box->text()});
            box->accept();
            return;
        }
        if (m_handlers.empty())
            return;
        m_taken.append(QPointer<QWidget>(modal));
        Handler handler = std::move(m_handlers.front());
        m_handlers.erase(m_handlers.begin());
        handler(modal);
    }

    QTimer m_timer;
    QList<QPointer<QWidget>> m_taken;
    std::vector<Handler> m_handlers;
    std::vector<Box> m_boxes;
};

} // namespace kembo::client::test
