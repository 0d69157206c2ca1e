#pragma once

#include "service/Registration.h"
#include "shell/ShellContext.h"

#include <QTimer>
#include <QWidget>

#include <functional>

namespace kembo::client {

class CExplorer;
class CMorlenPropertySheet;

/// One step of the registration wizard: its page "XML/Zc<step>.htm" in the
/// browser 1071 at (10, 106) of the sheet, 380 × 254, on picture 206.
/// Step 1 lets the user go on only while the terms are accepted; step 2
/// reads the form, checks it and sends the registration (on a worker);
/// step 3 shows the new number. User-interface thread only.
class CPageRegisterStep : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Browser = 1071;
    static constexpr int BackgroundBitmap = 206;
    static constexpr int TermsPollMs = 300;

    CPageRegisterStep(int step, ShellContext& context, CMorlenPropertySheet& sheet);

    int step() const { return m_step; }
    CExplorer* browser() const { return m_browser; }

    /// The page became the current one: sets the sheet's buttons.
    void activate();
    /// "下一步" on this page; false keeps the user here.
    bool next();
    /// Step 3: the number to show in "newkmid".
    void showNumber(const QString& kmid);

    /// Step 2's registration: told the form and the new number once the
    /// portal accepted them.
    void setRegistered(std::function<void(const Registration::Form&, const std::string& kmid)> registered)
    {
        m_registered = std::move(registered);
    }
    bool isRegistering() const { return m_registering; }

private:
    void pollTerms();
    void readAndRegister();
    void registerForm(const Registration::Form& form);

    int m_step;
    ShellContext& m_context;
    CMorlenPropertySheet& m_sheet;
    CExplorer* m_browser;
    QTimer m_termsTimer;
    QString m_number;
    bool m_registering = false;
    std::function<void(const Registration::Form&, const std::string&)> m_registered;
};

} // namespace kembo::client
