#pragma once

#include "ui/ButtonPicture.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>

#include <array>
#include <optional>

namespace kembo::client {

/// A button drawn from numbered pictures: normal, pressed, focused, hover,
/// hover-and-focused and disabled (ButtonPicture chooses), optionally with a
/// key colour left unpainted and with its caption drawn over the picture (the
/// link look). Its size is its normal picture's size. Shows the hand cursor.
///
/// While the skin lacks the normal picture the button shows a numbered
/// stand-in of its fallback size, so the layout stays visible.
/// User-interface thread only.
class CMorlenBitmapButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CMorlenBitmapButton(QWidget* parent = nullptr);

    /// Picture numbers, 0 for none. Pictures held before are dropped first.
    /// False when the normal picture is missing, or an optional one given
    /// is; the others are kept. Hover-and-focused 0 means the hover picture.
    bool setBitmaps(int normal, int pressed = 0, int focused = 0, int hover = 0, int hoverFocused = 0,
                    int disabled = 0);

    /// Moves the button to x, y and sizes it to its normal picture; with
    /// `transparent` the key colour is left unpainted.
    void attach(int x, int y, bool transparent = false, const QColor& key = QColor(0xFF, 0x00, 0xFF));

    /// Caption drawing: colours, an optional font, offsets of the text
    /// rectangle and whether the caption is drawn at all.
    void setTextStyle(const QColor& text, const QColor& hoverText, const QColor& disabledText,
                      const std::optional<QFont>& font, int offsetX, int offsetY, bool drawText);

    /// Resizes to the normal picture (or the fallback size while it lacks).
    void sizeToBitmap();

    /// The size used while the normal picture is missing.
    void setFallbackSize(QSize size) { m_fallbackSize = size; }

    /// What the button shows now (for tests and for the blinking messages
    /// button).
    ButtonPicture currentPicture() const;
    int pictureNumber(ButtonPicture::Slot slot) const { return m_numbers[slot]; }
    bool isHovered() const { return m_hover; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor colourOf(ButtonPicture::TextColour kind) const;

    std::array<QPixmap, ButtonPicture::SlotCount> m_pictures;
    std::array<int, ButtonPicture::SlotCount> m_numbers{};
    bool m_hover = false;
    bool m_transparent = false;
    QColor m_key{0xFF, 0x00, 0xFF};
    bool m_drawText = false;
    QColor m_textColour = Qt::black;
    QColor m_hoverTextColour = Qt::black;
    QColor m_disabledTextColour = Qt::black;
    std::optional<QFont> m_font;
    int m_textOffsetX = 0;
    int m_textOffsetY = 0;
    QSize m_fallbackSize{24, 24};
};

} // namespace kembo::client
