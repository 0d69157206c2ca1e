#pragma once

#include "JourneySteps.h"

#include <QObject>

#include <string>

namespace kembo::client::test {

/// What a person does with Kembo, end to end: the real program (its own
/// start-up in this process, or the staged Kembo as a process of its own)
/// on an installed program folder, against the demo portal and the tracker
/// as real processes, on the X display of the test. Every step checks what
/// the person would see and what the servers and files show afterwards, and
/// saves a screenshot into the journeys' gallery.
class JourneyTest : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* FirstLifeOption = "--first-life";

private slots:
    /// First start → the "综合" list → a category → a search → play → the
    /// download list to 100 % and its tip → favourites → the download list
    /// window → hide to the tray and back → quit with the confirmation.
    void anEveningWithKembo();

    /// The program is killed (SIGKILL) while a video of its download list
    /// downloads; started again, the engine has the job back where it was,
    /// the download list shows it (opened at once, while the first list
    /// still loads), "开始" resumes it and it finishes; then a second start of
    /// Kembo with a "kembo://" link hands the link to the running program,
    /// which plays it.
    void killedWhileDownloadingItComesBack();

    /// A setup change (同时任务 3 instead of 2) made in the setup dialog
    /// is saved and is what the dialog shows after the program was quit
    /// and started again.
    void aSetupChangeSurvivesARestart();

    /// A new user registers through the wizard the login link offers and
    /// is logged in; writes to 韩梅梅 from the friends window; logs out,
    /// 韩梅梅 logs in and reads it in her messages; she comments on a
    /// video under the player; a keyword is added to the subscription and
    /// "我的定制" lists its videos. Each step is checked in the windows and
    /// in the portal's database.
    void anAccountOfMyOwn();

private:
    static constexpr std::uint64_t SlowVideoBytes = 6 * 1024 * 1024;
    static constexpr const char* SlowTitle = "慢慢下载的视频";

    static constexpr const char* NewEmail = "newcomer@example.com";
    static constexpr const char* NewNickname = "新来的朋友小王";
    static constexpr const char* NewPassword = "secret12";
    static constexpr const char* FriendKmid = "10004";
    static constexpr const char* FriendNickname = "韩梅梅";
    static constexpr const char* FriendEmail = "hanmeimei@example.com";
    static constexpr const char* FriendPassword = "hanmei123";
    static constexpr const char* MessageText = "你好，韩梅梅，明天见";
    static constexpr const char* CommentText = "这段视频拍得真好";
    std::string m_newKmid;

    /// The wizard on its sheet: terms accepted with a click, the form
    /// filled, the number the portal gave read from the last page, 完成.
    void walkTheWizard(CMorlenPropertySheet& sheet);

    void registerThroughTheWizard(RunningClient& client, RealServers& servers, ModalAnswerer& answerer);

    /// The entry `caption` of "我的KM" in the category panel, clicked.
    void clickMyKmEntry(RunningClient& client, const QString& caption);

    /// From "我的好友": search 韩梅 (typed by the input method), the row's
    /// "短信" button, the message typed and sent with Ctrl+Enter; the
    /// portal's database holds it.
    void writeToAFriend(RunningClient& client, RealServers& servers, ModalAnswerer& answerer);

    /// "退出", then 韩梅梅 logs in typed; "站内信息" shows the message with
    /// its sender.
    void theFriendReadsIt(RunningClient& client, ModalAnswerer& answerer);

    /// A video played; the comment typed under the player and sent; the
    /// portal stores it and the panel's comments show it first after their
    /// reload.
    void commentUnderThePlayer(RunningClient& client, RealServers& servers);

    /// "定制设置": 长城 typed and added, the window lists it; "我的定制"
    /// asks the portal for it and lists its videos.
    void subscribeToAKeyword(RunningClient& client, RealServers& servers, ModalAnswerer& answerer);

    void firstStartShowsTheFirstTab(RunningClient& client, RealServers& servers);

    void aCategoryAndASearch(RunningClient& client, RealServers& servers);

    void playDownloadAndKeep(RunningClient& client, InstalledProgram& program, ModalAnswerer& answerer);

    void trayAndQuit(RunningClient& client, ModalAnswerer& answerer);
};

} // namespace kembo::client::test
