#pragma once

#include "shell/app/StartArguments.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kembo::client {

/// What the start-up routine needs from the world outside plain files: the
/// running instance, questions and messages, processes, the engine, the
/// resource file and the main window. `CKemboApp` implements it with Qt and
/// the component layer; tests implement it with a recorder.
/// Called on the user-interface thread only, in the routine's order.
class StartupHost
{
public:
    virtual ~StartupHost() = default;

    /// Hands this start's arguments to a running instance. True when one took
    /// them (this process then ends); false when none runs. A running
    /// instance that never answers is reported here and also yields true,
    /// so that this process ends instead of starting a second window.
    virtual bool handOverToRunningInstance(const std::vector<std::string>& arguments) = 0;

    /// The pending-update question; true for Yes.
    virtual bool askInstallUpdate() = 0;

    /// Starts a program detached (never waited for), hidden or with a normal
    /// window.
    virtual void startProgram(const std::string& path, bool hidden) = 0;

    /// Creates the engine by its class identifier; false with `error` set
    /// when it cannot be created.
    virtual bool createEngine(std::string& error) = 0;

    /// The engine's Echo; false when the call itself fails.
    virtual bool echo(std::uint32_t value, std::uint32_t& answer) = 0;

    virtual void clearAll() = 0;
    virtual void stopAll() = 0;

    /// Loads the resource file with the large pictures; false when missing.
    virtual bool loadResource(const std::string& path) = 0;
    virtual void releaseResource() = 0;

    /// A message box without owner, OK only.
    virtual void showMessage(const std::string& text) = 0;

    /// Constructs the main window and runs it until it closes.
    virtual void runMainWindow(const StartArguments& arguments) = 0;
};

} // namespace kembo::client
