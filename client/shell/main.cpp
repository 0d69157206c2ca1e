#include "service/StartTimeline.h"
#include "shell/CKemboApp.h"
#include "shell/StartupRoutine.h"
#include "ui/RendererProcesses.h"

#include <QApplication>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char* argv[])
{
    kembo::client::StartTimeline::mark("main");
    // The web engine refuses its sandbox to root; everyone else keeps it.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    kembo::client::RendererProcesses::limitForThisProcess();
    QApplication application(argc, argv);
    kembo::client::StartTimeline::mark("application");
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Kembo"));
    const std::string programFolder =
        kembo::client::StartupRoutine::programFolderOf(QCoreApplication::applicationFilePath().toStdString());
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    kembo::client::CKemboApp app(programFolder);
    return app.run(arguments);
}
