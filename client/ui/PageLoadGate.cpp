#include "ui/PageLoadGate.h"

#include "service/StartTimeline.h"
#include "ui/CExplorer.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <vector>

namespace kembo::client {

namespace {

struct Gate
{
    bool closed = false;
    std::vector<const CExplorer*> through;
    std::vector<std::pair<QPointer<CExplorer>, QUrl>> held;
};

Gate& gate()
{
    static Gate theGate;
    return theGate;
}

} // namespace

void PageLoadGate::close()
{
    gate().closed = true;
    StartTimeline::mark("page gate closed");
}

bool PageLoadGate::isClosed()
{
    return gate().closed;
}

void PageLoadGate::letThrough(const CExplorer* browser)
{
    gate().through.push_back(browser);
}

void PageLoadGate::open()
{
    Gate& g = gate();
    if (!g.closed)
        return;
    StartTimeline::mark("page gate opens");
    g.closed = false;
    g.through.clear();
    const auto held = std::exchange(g.held, {});
    for (const auto& [browser, target] : held)
        if (browser)
            browser->loadNow(target);
}

bool PageLoadGate::holds(CExplorer* browser, const QUrl& target)
{
    Gate& g = gate();
    if (!g.closed || std::find(g.through.begin(), g.through.end(), browser) != g.through.end())
        return false;
    const auto kept = std::find_if(g.held.begin(), g.held.end(), [browser](const auto& entry) { return entry.first == browser; });
    if (kept != g.held.end())
        kept->second = target;
    else
        g.held.emplace_back(browser, target);
    return true;
}

} // namespace kembo::client
