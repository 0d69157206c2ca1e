#pragma once

#include "shell/ShellContext.h"
#include "ui/CMorlenPropertySheet.h"

#include <QObject>

#include <array>

namespace kembo::client {

class CPageRegisterStep;

/// The registration wizard: the sheet titled "注册" in wizard mode with its
/// three steps. After "完成" it opens the password protection page when
/// "passwordb" is checked and makes the new number the identity when
/// "loginkm" is (no login request). User-interface thread only.
class RegistrationWizard : public QObject
{
    Q_OBJECT
public:
    struct Registered
    {
        std::string nickname;
        std::string kmid;
        std::string password;
    };

    RegistrationWizard(ShellContext& context, QWidget* parent);
    ~RegistrationWizard() override;

    /// Shows the sheet modally; Accepted after "完成".
    int exec();

    CMorlenPropertySheet& sheet() { return m_sheet; }
    CPageRegisterStep* page(int step) const { return m_pages[step - 1]; }
    const Registered& registered() const { return m_registered; }

private:
    void finish();

    ShellContext& m_context;
    CMorlenPropertySheet m_sheet;
    std::array<CPageRegisterStep*, 3> m_pages{};
    Registered m_registered;
};

} // namespace kembo::client
