#pragma once

#include "browse/PlayerPanelActions.h"

#include <string>

namespace kembo::client {

/// What page commands do outside the list files and the engine: the player
/// panel's actions, playing, the list view and the search. The main window's
/// browse views implement it on the user-interface thread.
class PageCommandHost : public PlayerPanelActions
{
public:
    /// Plays the whole command URL (direct = false) and brings the player
    /// panel into view when the window is narrow.
    virtual void play(const std::string& commandUrl) = 0;
    /// Shows `relativePage` ("XML/...") in the list view.
    virtual void showListPage(const std::string& relativePage) = 0;
    /// A search as the search box starts it, an empty keyword included.
    virtual void search(const std::string& keyword) = 0;
};

} // namespace kembo::client
