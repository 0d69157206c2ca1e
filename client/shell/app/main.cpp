#include "service/StartTimeline.h"
#include "shell/app/CKemboApp.h"
#include "shell/app/StartupRoutine.h"
#include "ui/RendererProcesses.h"

#include <QApplication>

#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

namespace {

// The players' demuxers and decoders (new threads for every clip), the web
// engine and the software renderer allocate and free on many threads; with
// the C library's default of up to eight arenas a core, every arena kept its
// own high-water mark of freed memory and the process grew by megabytes with
// every play, all of it free memory inside the arenas. With two arenas it
// stays level over a long loop of plays (the client's memory figures in
// bench/results.md). A value given in the environment still wins.
void limitMallocArenas()
{
    if (!std::getenv("MALLOC_ARENA_MAX"))
        ::mallopt(M_ARENA_MAX, 2);
}

} // namespace

int main(int argc, char* argv[])
{
    kembo::client::StartTimeline::mark("main");
    // The web engine refuses its sandbox to root; everyone else keeps it.
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    limitMallocArenas();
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
