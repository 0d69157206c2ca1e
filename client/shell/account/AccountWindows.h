#pragma once

#include "shell/ShellContext.h"

#include <QObject>

namespace kembo::client {

class BrowseViews;
class CKemboDlg;

/// Connects the main window's account seams to the account windows: the
/// login dialog (and the account area's look after it), the own details,
/// the messages, friends and subscription settings windows, the
/// recommendation confirmation, and the automatic login at start (on a
/// worker). User-interface thread only; lives as long as the main window.
class AccountWindows : public QObject
{
    Q_OBJECT
public:
    AccountWindows(CKemboDlg& window, BrowseViews& views, ShellContext& context);

    /// The start-up login with the stored account when the settings ask for
    /// it; the account area follows its answer.
    void startAutoLogin();

public slots:
    void openLogin(bool loginRequired);
    void openUserDetails(const QString& kmid);
    void openMessages();
    void openFriends();
    void openSubscriptionSettings();
    /// The player panel put a recommendation on the clipboard.
    void showRecommendation();

signals:
    /// The automatic login came back (for tests).
    void autoLoginFinished(bool loggedIn);

private:
    void showIdentity();

    CKemboDlg& m_window;
    ShellContext& m_context;
};

} // namespace kembo::client
