#pragma once

// What the journeys read on the pages and windows and the steps they share.

#include "../../service/tests/WaitScale.h"
#include "JourneyStage.h"
#include "ModalAnswerer.h"
#include "RunningClient.h"
#include "ScriptedPortal.h"
#include "support/TestOrigin.h"

#include "browse/EngineCalls.h"
#include "browse/ListDocuments.h"
#include "service/AtomicFile.h"
#include "service/ClientSettings.h"
#include "shell/account/AccountDialog.h"
#include "shell/tips/CDlgAddFavoriteTip.h"
#include "shell/tips/CDlgAddToPlayListTip.h"
#include "shell/tips/CDlgBufferingList.h"
#include "shell/setup/CDlgSystemSetup.h"
#include "shell/setup/CDlgSystemSetup1.h"
#include "shell/setup/CDlgSystemSetup2.h"
#include "shell/tips/CDlgDownloadFinished.h"
#include "shell/tips/CDlgDownloadingTip.h"
#include "shell/account/CDlgFriendManagement.h"
#include "shell/account/CDlgLogin.h"
#include "shell/account/CDlgMessageManagement.h"
#include "shell/account/CDlgSendMessage.h"
#include "shell/account/CDlgSubscribeSetup.h"
#include "shell/account/CPageRegisterStep.h"
#include "shell/player/CommentPanel.h"
#include "shell/desktop/DesktopPresence.h"
#include "shell/desktop/MenuCommands.h"
#include "shell/desktop/TrayIcon.h"
#include "ui/CMediaPlayer.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/CMorlenPropertySheet.h"
#include "ui/CRealplayer.h"
#include "ui/CShockwaveflash.h"
#include "ui/FlvMovie.h"
#include "ui/MpvPlayer.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <Poco/Data/Session.h>
#include <Poco/Data/SQLite/Connector.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iostream>

namespace kembo::client::test {

inline const int WaitMs = scaledWait(60000);

/// The element a page script expression gives, for `clickWhere`.
inline QString rowPart(int row, const char* part)
{
    return QStringLiteral("document.querySelectorAll('li.row')[%1].querySelector('[data-part=%2]')").arg(row).arg(
        QLatin1String(part));
}

inline int rowCount(CExplorer* view)
{
    return pageValue(view, QStringLiteral("document.querySelectorAll('li.row').length")).toInt();
}

inline QString rowText(CExplorer* view, int row, const char* part)
{
    return pageValue(view, QStringLiteral("(function(){var e=%1;return e?e.textContent.trim():'';})()")
                               .arg(rowPart(row, part)))
        .toString();
}

/// The row titles of the page in `view`.
inline QStringList rowTitles(CExplorer* view)
{
    return pageValue(view, QStringLiteral("[].map.call(document.querySelectorAll('li.row [data-part=title]'),"
                                          "function(e){return e.textContent.trim();})"))
        .toStringList();
}

/// The list view's new list: a load started after `started` has come back
/// and its page shows at least `rows` rows.
inline bool newListShows(RunningClient& client, int started, int rows)
{
    return QTest::qWaitFor(
        [&] {
            return client.browsing->loadsStarted() > started && client.listSettled() &&
                   rowCount(client.listView()) >= rows;
        },
        WaitMs);
}

inline QString pageLabel(RunningClient& client)
{
    return static_cast<QLabel*>(client.window->control(CKemboDlg::PageLabel))->text();
}

/// The player that plays what the panel started, by its kind.
inline MpvPlayer* activePlayer(CDlgRightPart& panel, int kind)
{
    if (kind == 3)
        return panel.flash()->videoMovie()->player();
    if (kind == 2)
        return panel.realPlayer()->engine();
    return panel.mediaPlayer()->engine();
}

/// Clicks a bitmap dialog's button once it is the modal window.
inline ModalAnswerer::Handler clickButton(int id)
{
    return [id](QWidget* modal) {
        if (auto* dialog = qobject_cast<BitmapDialog*>(modal))
            dialog->button(id)->click();
    };
}

inline std::uint64_t fileSize(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

/// The engine's data files of the installed program (the jobs' bytes).
inline std::uint64_t largestDataFile(const std::string& folder)
{
    std::uint64_t largest = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder + "data", error))
        if (entry.is_regular_file() && entry.path().extension() != ".ini")
            largest = std::max<std::uint64_t>(largest, entry.file_size());
    return largest;
}

/// Opens the download list window from the menu and checks that it lists
/// one job, `title`, with the label `status`; saves its picture as `shot`.
inline bool downloadListWindowShows(RunningClient& client, ModalAnswerer& answerer, const QString& title,
                             const QString& status, const QString& shot)
{
    bool seen = false;
    answerer.expect([&](QWidget* modal) {
        auto* window = qobject_cast<CDlgBufferingList*>(modal);
        if (!window)
            return;
        seen = QTest::qWaitFor(
            [&] {
                return window->listBrowser()->hasDocument() && rowTitles(window->listBrowser()) == QStringList{title} &&
                       rowText(window->listBrowser(), 0, "status") == status;
            },
            WaitMs);
        saveScreen(window, shot);
        window->button(CDlgBufferingList::CloseButton)->click();
    });
    client.window->findChild<DesktopPresence*>()->commands().run(MenuCommands::BufferingList);
    return seen;
}

/// The first video row of the list view (the audio clips have no picture); -1 when none.
inline int firstVideoRow(CExplorer* view)
{
    for (int i = 0; i < rowCount(view); ++i)
    {
        const QString badge = rowText(view, i, "badge").toLower();
        if (badge == QLatin1String("flv") || badge == QLatin1String("mp4") || badge == QLatin1String("wmv"))
            return i;
    }
    return -1;
}

/// Chinese text as a person's input method hands it to the focused edit.
inline void commitText(QWidget* edit, const QString& text)
{
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(edit, &typed);
}

/// The page in `view` is `fileName`, loaded and drawn.
inline bool pageShown(CExplorer* view, const QString& fileName)
{
    return QTest::qWaitFor(
        [&] {
            return view->hasDocument() && view->url().fileName() == fileName &&
                   pageValue(view, QStringLiteral("document.readyState === 'complete'")).toBool();
        },
        WaitMs);
}

/// Runs the steps of a journey in order and stops at the first that
/// failed (QVERIFY in a step returns from that step only).
inline void walk(std::initializer_list<std::function<void()>> steps)
{
    for (const auto& step : steps) {
        step();
        if (QTest::currentTestFailed())
            return;
    }
}

/// A modal window's handler that runs from the event loop once the
/// answerer's own turn is over, so the windows it opens in turn (and
/// their message boxes) are answered too.
inline ModalAnswerer::Handler later(std::function<void(QWidget*)> work)
{
    return [work = std::move(work)](QWidget* modal) {
        QTimer::singleShot(0, modal, [work, modal] { work(modal); });
    };
}

/// One column of what `sql` finds in the portal's database (UTF-8 text),
/// read while the portal runs.
inline QStringList portalColumn(const std::string& database, const std::string& sql)
{
    Poco::Data::SQLite::Connector::registerConnector();
    Poco::Data::Session session("SQLite", database);
    std::vector<std::string> values;
    session << sql, Poco::Data::Keywords::into(values), Poco::Data::Keywords::now;
    QStringList column;
    for (const std::string& value : values)
        column << QString::fromStdString(value);
    return column;
}

} // namespace kembo::client::test
