// A stand-in start of the program for the single-instance tests: it does
// exactly what a start does first (hand over to a running instance, or become
// the running instance) and reports each step on its standard output.
// Usage: kembo_instance_probe PROGRAM_FOLDER [ARGUMENT...]
// KEMBO_PROBE_CLASSIC=1 sends the classic form (GBK), as an older start does.
// A listening probe reads commands on its standard input: "quit MS" makes it
// a quitting instance that still holds the name for MS milliseconds (as the
// program does while its engine stops), then it says "gone" and ends.
#include "codec/Codec.h"
#include "shell/app/HandOver.h"
#include "shell/app/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

using kembo::client::HandOver;
using kembo::client::SingleInstance;

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void obeyQuit(std::unique_ptr<SingleInstance>& instance)
{
    std::string command;
    int holdMs = 0;
    if (!(std::cin >> command >> holdMs) || command != "quit")
        return;
    instance->setQuitting();
    say("quitting");
    QTimer::singleShot(holdMs, [&instance] {
        instance.reset();
        say("gone");
        QCoreApplication::quit();
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList all = QCoreApplication::arguments();
    if (all.size() < 2)
        return 64;
    const QString name = SingleInstance::serverName(all.at(1));
    std::vector<std::string> arguments;
    for (const QString& argument : all.mid(2))
        arguments.push_back(argument.toStdString());
    const kembo::platform::Codec gbk{"GBK"};
    const HandOver::Message message = qEnvironmentVariableIntValue("KEMBO_PROBE_CLASSIC") == 1
                                          ? HandOver::classicForArguments(arguments, gbk)
                                          : HandOver::forArguments(arguments);
    switch (SingleInstance::handOver(name, message, 2000))
    {
    case SingleInstance::SendResult::Delivered:
        say("delivered");
        return 0;
    case SingleInstance::SendResult::NoAnswer:
        say("no answer");
        return 2;
    case SingleInstance::SendResult::Quitting:
    case SingleInstance::SendResult::NoInstance:
        break;
    }
    auto instance = std::make_unique<SingleInstance>();
    const bool listening = instance->listen(name, [&gbk](const HandOver::Message& received) {
        std::printf("request=%d text=%s\n", static_cast<int>(received.request),
                    HandOver::payloadText(received, gbk).c_str());
        std::fflush(stdout);
    });
    say(listening ? "listening" : "cannot listen");
    if (!listening)
        return 3;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        commands.setEnabled(false);
        obeyQuit(instance);
    });
    return application.exec();
}
