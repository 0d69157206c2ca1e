#pragma once

#include <QWidget>

#include <array>
#include <string>

namespace kembo::client {

class CExplorer;
class CMorlenBitmapButton;

/// The category panel at the left of the list view: five subject headers
/// stacked like an accordion and, under the open one, the subject browser
/// with that subject's page of categories. A header click asks for the tab
/// of the same id; a category picked in the page arrives through the hidden
/// command browser and is announced as `categoryPicked`.
/// User-interface thread only.
class CDlgVideoClassify : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Resource = 298;
    static constexpr int SubjectBrowser = 1030;
    static constexpr int CommandBrowser = 1087;
    static constexpr int FirstSubject = 1101;
    static constexpr int LastSubject = 1105;
    static constexpr int Width = 97;
    static constexpr int Height = 447;
    static constexpr int HeaderStep = 27;
    static constexpr int LowestHeaderY = 420;
    static constexpr int BrowserHeight = 312;

    CDlgVideoClassify(std::string programFolder, QWidget* parent);

    /// Shows subject page `id` - 1100 in the subject browser.
    void navigateSubject(int id);
    /// Arranges the headers around the browser for subject `id`.
    void selectSubject(int id);

    CMorlenBitmapButton* header(int id) const { return m_headers[id - FirstSubject]; }
    CExplorer* subjectBrowser() const { return m_subjectBrowser; }
    CExplorer* commandBrowser() const { return m_commandBrowser; }

    /// The caption a category command carries ("caption" of the decoded
    /// command URL).
    static std::string captionOf(const std::string& decodedCommandUrl);

signals:
    void headerClicked(int id);
    void categoryPicked(const QString& caption);

private:
    void captureCommand(const QByteArray& encodedUrl, bool* cancel);

    std::string m_programFolder;
    std::array<CMorlenBitmapButton*, 5> m_headers{};
    CExplorer* m_subjectBrowser;
    CExplorer* m_commandBrowser;
};

} // namespace kembo::client
