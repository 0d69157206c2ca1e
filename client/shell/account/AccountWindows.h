#pragma once

#include "shell/ShellContext.h"

#include <QObject>

namespace kembo::client {

class BrowseViews;
class CKemboDlg;
class CommentPanel;

/// Connects the main window's account seams to the account windows: the
/// login dialog (and the account area's look after it), the own details,
/// the messages, friends and subscription settings windows, the
/// recommendation confirmation, and the automatic login at start (on a
/// worker), and the player panel's requests for a person's details or a
/// message to them. User-interface thread only; lives as long as the main
/// window.
class AccountWindows : public QObject
{
    Q_OBJECT
public:
    AccountWindows(CKemboDlg& window, BrowseViews& views, ShellContext& context);

    /// The start-up login with the stored account when the settings ask for
    /// it; the account area follows its answer, unless the person chose an
    /// identity while it was on its way (then the answer is dropped).
    void startAutoLogin();

    /// Answers the comment page's requests for another user's details and
    /// for a message to them; the connections go with either object.
    void answerComments(CommentPanel& comments);

public slots:
    void openLogin(bool loginRequired);
    void openUserDetails(const QString& kmid);
    /// Another user's details (no editing).
    void openOthersDetails(const QString& kmid);
    void openMessageTo(const QString& kmid, const QString& nickname);
    void openMessages();
    void openFriends();
    void openSubscriptionSettings();
    /// The player panel put a recommendation on the clipboard.
    void showRecommendation();

signals:
    /// The automatic login came back (for tests); `loggedIn` is false when
    /// its answer was dropped.
    void autoLoginFinished(bool loggedIn);

private:
    void showIdentity();

    CKemboDlg& m_window;
    ShellContext& m_context;
};

} // namespace kembo::client
