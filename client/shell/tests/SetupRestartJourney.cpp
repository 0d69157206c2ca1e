// The setup journey: a change in the setup dialog survives a restart.

#include "JourneyTest.h"

namespace kembo::client::test {

void JourneyTest::aSetupChangeSurvivesARestart()
{
    RealServers servers;
    QVERIFY2(servers.ready(), "the portal and the tracker did not start");
    InstalledProgram program(servers.portalRoot(), servers.trackerAddress());
    QVERIFY(program.registered());
    const int before = ClientSettings::load(program.folder()).maxConcurrentJob;
    const QString wanted = QString::number(before == 3 ? 4 : 3);
    for (const bool change : {true, false})
    {
        ModalAnswerer answerer;
        QString shown;
        const int status = runClient(program.folder(), {}, [&](RunningClient& client) {
            answerer.expect([&](QWidget* modal) {
                auto* setup = qobject_cast<CDlgSystemSetup*>(modal);
                if (!setup)
                    return;
                // The person sees the dialog, opens its buffer page and reads the field.
                QTest::qWaitForWindowExposed(setup);
                QTest::mouseClick(setup->findChild<CMorlenBitmapButton*>(QString::number(CDlgSystemSetup::BufferTab)),
                                  Qt::LeftButton);
                QTest::qWaitFor([&] { return setup->bufferPage()->isVisible(); }, WaitMs);
                QLineEdit* jobs = setup->bufferPage()->edit(CDlgSystemSetup2::ConcurrentJobsEdit);
                shown = jobs->text();
                if (change)
                {
                    jobs->selectAll();
                    QTest::keyClicks(jobs, wanted);
                    setup->repaint();
                    saveScreen(setup, QStringLiteral("12-setup"));
                }
                QTest::mouseClick(setup->findChild<CMorlenBitmapButton*>(change ? QStringLiteral("1")
                                                                                 : QStringLiteral("2")),
                                  Qt::LeftButton);
            });
            client.window->findChild<DesktopPresence*>()->commands().run(MenuCommands::Setup);
            QVERIFY(QTest::qWaitFor([&] { return !shown.isEmpty() && !QApplication::activeModalWidget(); },
                                    WaitMs));
            answerer.expect(clickButton(CDlgDownloadingTip::OkButton));
            client.window->findChild<DesktopPresence*>()->commands().run(MenuCommands::Quit);
        });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(status, 0);
        QCOMPARE(shown, change ? QString::number(before) : wanted);
        QCOMPARE(ClientSettings::load(program.folder()).maxConcurrentJob, wanted.toInt());
    }
}

} // namespace kembo::client::test
