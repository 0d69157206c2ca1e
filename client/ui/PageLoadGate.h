#pragma once

class QUrl;

namespace kembo::client {

class CExplorer;

/// Page loads held back at start, so that the pages a person waits for (the
/// list area's) have the web engine to themselves while it starts: while the
/// gate is closed, a browser's navigation waits unless that browser was let
/// through; opening the gate runs the held navigations in the order they
/// were first asked for, each browser's latest address, and every later
/// navigation at once. Open unless closed, so browsers of windows built
/// elsewhere than the program's start are never held; once opened it stays
/// open. Browsers that are destroyed while held are forgotten.
/// User-interface thread only.
class PageLoadGate
{
public:
    static void close();
    static bool isClosed();
    /// `browser`'s navigations pass the closed gate.
    static void letThrough(const CExplorer* browser);
    static void open();

    /// For CExplorer's navigation: true when the gate keeps `target` of
    /// `browser` for later.
    static bool holds(CExplorer* browser, const QUrl& target);
};

} // namespace kembo::client
