#pragma once

#include <optional>
#include <string>

namespace kembo::client {

/// The small windows the player panel opens for its list operations and its
/// menu. The main window owns them (the download-finished tip lives as long as
/// the main window does); the panel only asks, so it can be built and tested
/// without them.
class PanelDialogs
{
public:
    virtual ~PanelDialogs() = default;

    /// The favourite tip, modal. Its "收藏夹" button shows the favourites
    /// itself before the tip closes.
    virtual void favouriteAdded() = 0;
    /// The download-list tip, modal; true when the user left it by "查看列表".
    virtual bool downloadListAdded() = 0;
    /// The download-finished tip: slides in and hides itself after 30 s. Its
    /// "播放" button plays "<dataPath>?id=<videoId>" from disk.
    virtual void downloadFinished(const std::string& title, const std::string& videoId, const std::string& dataPath) = 0;
    /// The open-address dialog, modal: the typed address (possibly empty), or
    /// nothing when cancelled.
    virtual std::optional<std::string> askAddress() = 0;
};

} // namespace kembo::client
