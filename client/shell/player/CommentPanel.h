#pragma once

#include "shell/ShellContext.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QAbstractButton;

namespace kembo::client {

class CExplorer;

/// The comments of the played video in the player panel: loading a page
/// into "XML/Comment.xml" and showing "XML/CommentList.htm" in the panel's
/// comments browser, paging with "上一页" (1125) and "下一页" (1126),
/// sending the edit's text (1025, or Ctrl+Enter in the edit 1023) with the
/// 511-byte limit and a reload of page 1 one second after an accepted
/// comment, and the comment page's commands ("查看资料", "和为好友",
/// "发送信息"). A person's details and a message to them are windows of the
/// account family: they are asked for by signals (AccountWindows answers).
/// The panel owns the controls; this class holds the behaviour. Every
/// request runs on a worker and comes back in one queued call.
/// User-interface thread only.
class CommentPanel : public QObject
{
    Q_OBJECT
public:
    static constexpr int ReloadAfterSendMs = 1000;

    struct Controls
    {
        CExplorer* comments = nullptr;       ///< 1021
        CExplorer* commandBrowser = nullptr; ///< 1087, hidden
        QAbstractButton* previous = nullptr; ///< 1125
        QAbstractButton* next = nullptr;     ///< 1126
        QAbstractButton* send = nullptr;     ///< 1025
        QWidget* edit = nullptr;             ///< 1023: a QPlainTextEdit, QTextEdit or QLineEdit
    };

    CommentPanel(ShellContext& context, const Controls& controls, QObject* parent = nullptr);

    /// A video with a videoid started playing: its comments from page 1.
    void loadComments(const std::string& videoId);
    void previousPage() { turn(false); }
    void nextPage() { turn(true); }
    void sendComment();
    /// A command of the comment page, decoded once.
    void pageCommand(const std::string& url);

    int page() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    int loadsStarted() const { return m_loadsStarted; }
    int loadsFinished() const { return m_loadsFinished; }
    bool isSending() const { return m_sending; }

signals:
    /// A load came back; its page count (0: nothing new shown).
    void commentsLoaded(int pageCount);
    /// A send came back.
    void commentSent(bool accepted);
    /// "查看资料": the details of the user `kmid` are wanted (modal).
    void userDetailsRequested(const QString& kmid);
    /// "发送信息": a message to the user `kmid` is wanted (modal).
    void messageRequested(const QString& kmid, const QString& nickname);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void turn(bool next);
    void startLoad();
    QString editText() const;
    void clearEdit();
    QWidget* dialogParent() const;

    ShellContext& m_context;
    Controls m_controls;
    std::string m_videoId;
    std::string m_address;
    int m_page = 1;
    int m_pageCount = 1;
    int m_loadsStarted = 0;
    int m_loadsFinished = 0;
    bool m_sending = false;
    QTimer m_reloadTimer; ///< the one-shot reload after an accepted comment
};

} // namespace kembo::client
