#pragma once

#include <QFont>
#include <QHash>
#include <QRect>

#include <array>
#include <span>

class QWidget;

namespace kembo::client {

/// A window's controls as data: what each is, where it sits, which pictures
/// it shows, its caption and tooltip. One loop creates and places them, so a
/// window class holds behaviour only.
struct ControlSpec
{
    enum class Kind
    {
        Button,  ///< CMorlenBitmapButton, sized to its normal picture
        Caption, ///< CMorlenBitmapButton with its caption drawn (tabs)
        Link,    ///< CMorlenBitmapButton with the link look
        Edit,    ///< QLineEdit
        Static,  ///< QLabel, plain text (PlainText::keep)
        Browser  ///< CExplorer
    };

    int id;
    Kind kind;
    /// Position; the size is the picture's for buttons and links, and is used
    /// for them only while the picture is missing.
    QRect rect;
    /// Normal, pressed, focused, hover and disabled picture numbers; 0 for
    /// none.
    std::array<int, 5> bitmaps{};
    const char* caption = "";
    const char* tooltip = "";
};

/// Creates the controls of a table on a parent.
class ControlTable
{
public:
    /// Every control of `table`, created on `parent` and placed; by id. The
    /// widgets are named by their id. User-interface thread only.
    static QHash<int, QWidget*> place(QWidget* parent, std::span<const ControlSpec> table);

    /// The caption font of the skin: 12 px, the CJK sans.
    static QFont captionFont();
};

} // namespace kembo::client
