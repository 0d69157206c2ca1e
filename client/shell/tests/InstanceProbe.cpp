// A stand-in start of the program for the single-instance tests: it does
// exactly what a start does first (hand over to a running instance, or become
// the running instance) and reports each step on its standard output.
// Usage: kembo_instance_probe PROGRAM_FOLDER [ARGUMENT...]
#include "codec/Codec.h"
#include "shell/app/HandOver.h"
#include "shell/app/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

using kembo::client::HandOver;
using kembo::client::SingleInstance;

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
    const auto& codec = kembo::platform::Codec::ansi();
    switch (SingleInstance::send(name, HandOver::forArguments(arguments, codec), 2000))
    {
    case SingleInstance::SendResult::Delivered:
        std::printf("delivered\n");
        return 0;
    case SingleInstance::SendResult::NoAnswer:
        std::printf("no answer\n");
        return 2;
    case SingleInstance::SendResult::NoInstance:
        break;
    }
    SingleInstance instance;
    const bool listening = instance.listen(name, [&codec](const HandOver::Message& message) {
        std::printf("request=%d text=%s\n", static_cast<int>(message.request),
                    HandOver::payloadText(message.payload, codec).c_str());
        std::fflush(stdout);
    });
    std::printf(listening ? "listening\n" : "cannot listen\n");
    std::fflush(stdout);
    return listening ? application.exec() : 3;
}
