#pragma once

#include "ui/BitmapDialog.h"

#include <QString>

class QLineEdit;

namespace kembo::client {

/// The open-address dialog of the player panel's menu: one edit for the
/// address to play, empty every time it opens; "确定" (or Enter) accepts with
/// the text as typed, unchecked; "取消" cancels. Run modally.
class CDlgOpenUrl : public BitmapDialog
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 245;
    enum Control
    {
        OkButton = 1,
        CancelButton = 2,
        AddressEdit = 1057
    };

    explicit CDlgOpenUrl(QWidget* owner);

    QLineEdit* addressEdit() const;
    /// The address as it was when the dialog was accepted.
    const QString& address() const { return m_address; }

private:
    void confirm();

    QString m_address;
};

} // namespace kembo::client
