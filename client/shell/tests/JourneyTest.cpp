#include "JourneyTest.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <iostream>

using namespace kembo::client;
using namespace kembo::client::test;


/// The first life of the restart journey, in a process of its own: the
/// program adds the first video of its list to the download list (a
/// person's click on the row's "下载", "查看列表" in the tip) and says the
/// percentage the download list shows, line by line, until it is killed.
int firstLife(const std::string& programFolder)
{
    ModalAnswerer answerer;
    return runClient(programFolder, {}, [&](RunningClient& client) {
        if (!QTest::qWaitFor([&] { return client.listSettled() && rowCount(client.listView()) >= 1; }, WaitMs))
            return;
        answerer.expect(clickButton(CDlgAddToPlayListTip::ViewListButton));
        if (!clickInPage(client.listView(), rowPart(0, "download")))
            return;
        QString said;
        QTest::qWaitFor(
            [&] {
                const QString status = client.listSettled() ? rowText(client.listView(), 0, "status") : QString();
                int percent = 0;
                if (status != said && std::sscanf(status.toUtf8().constData(), "已下载 %d", &percent) == 1)
                {
                    said = status;
                    std::cout << "downloaded " << percent << std::endl;
                }
                return false;
            },
            10 * WaitMs);
    });
}

int main(int argc, char* argv[])
{
    prepareLikeKembo();
    QApplication application(argc, argv);
    nameLikeKembo();
    if (argc == 3 && std::strcmp(argv[1], JourneyTest::FirstLifeOption) == 0)
        return firstLife(argv[2]);
    JourneyTest test;
    return QTest::qExec(&test, argc, argv);
}
