#pragma once

#include <string>

namespace kembo::client {

/// The subscription keywords without the dialog: the keyword document
/// "XML/subscribeKeywords.xml" (root "Keywords", comment "定制", records
/// "Keyword" with No="-1", oldest first), reading the joined keywords, the add
/// command with its checks and the keyword page's delete command.
///
/// Holds the program folder's path (ending with '/'). Calls run
/// on the user-interface thread in the client but touch only the keyword
/// file. Nothing throws.
class SubscribeKeywords
{
public:
    static constexpr const char* KeywordList = "XML/subscribeKeywords.xml";
    static constexpr const char* Comment = "定制";
    static constexpr int MaxKeywords = 10;
    // Shown in a message box captioned with the application title.
    static constexpr const char* BlankText = "关键字中不能含有空格和TAB!";
    static constexpr const char* TooManyText = "您最多只能添加十个关键字！";

    enum class AddOutcome
    {
        Ignored, ///< nothing typed; no message
        Blank,   ///< BlankText; the edit keeps its text
        TooMany, ///< TooManyText; the edit keeps its text
        Added    ///< clear the edit and redraw the list
    };

    explicit SubscribeKeywords(std::string programFolder);

    /// Appends every keyword and a space to `joined`; the number of keywords,
    /// 0 when the document does not load.
    int readKeywords(std::string& joined) const;

    /// Appends one record (no checks beyond an empty keyword).
    void addKeyword(const std::string& keyword) const;

    /// The "添加" command on the edit's text: trimmed of every Unicode space
    /// (the ideographic one of Chinese input methods included), and refused
    /// when a space of any kind is left inside.
    AddOutcome addCommand(const std::string& editText) const;

    static const char* messageOf(AddOutcome outcome);

    /// A command of the keyword page, its "action" and "keyword" read out of
    /// the decoded command URL by the caller (the keyword in
    /// `CommandValue` form); true when it was the delete command (the caller
    /// redraws the page). The delete removes every stored keyword that the
    /// page would have sent so.
    bool pageCommand(const std::string& action, const std::string& keyword) const;

private:
    std::string path() const { return m_programFolder + KeywordList; }

    std::string m_programFolder;
};

} // namespace kembo::client
