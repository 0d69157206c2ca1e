#include "ui/CMorlenBitmapButton.h"

#include "ui/SkinLibrary.h"

#include <QEnterEvent>
#include <QPainter>

namespace kembo::client {

CMorlenBitmapButton::CMorlenBitmapButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

bool CMorlenBitmapButton::setBitmaps(int normal, int pressed, int focused, int hover, int hoverFocused, int disabled)
{
    if (hoverFocused == 0)
        hoverFocused = hover;
    m_numbers = {normal, pressed, focused, hover, hoverFocused, disabled};
    bool complete = true;
    for (int slot = 0; slot < ButtonPicture::SlotCount; ++slot)
    {
        m_pictures[slot] = m_numbers[slot] ? SkinLibrary::bitmap(m_numbers[slot]) : QPixmap();
        if (m_transparent)
            m_pictures[slot] = SkinLibrary::keyed(m_pictures[slot], m_key);
        if (m_numbers[slot] && m_pictures[slot].isNull())
            complete = false;
    }
    update();
    return complete;
}

void CMorlenBitmapButton::attach(int x, int y, bool transparent, const QColor& key)
{
    move(x, y);
    if (transparent && !m_transparent)
    {
        m_transparent = true;
        m_key = key;
        for (QPixmap& picture : m_pictures)
            picture = SkinLibrary::keyed(picture, m_key);
    }
    sizeToBitmap();
}

void CMorlenBitmapButton::setTextStyle(const QColor& text, const QColor& hoverText, const QColor& disabledText,
                                       const std::optional<QFont>& font, int offsetX, int offsetY, bool drawText)
{
    m_textColour = text;
    m_hoverTextColour = hoverText;
    m_disabledTextColour = disabledText;
    m_font = font;
    m_textOffsetX = offsetX;
    m_textOffsetY = offsetY;
    m_drawText = drawText;
    update();
}

void CMorlenBitmapButton::sizeToBitmap()
{
    resize(sizeHint());
}

QSize CMorlenBitmapButton::sizeHint() const
{
    const QPixmap& normal = m_pictures[ButtonPicture::Normal];
    return normal.isNull() ? m_fallbackSize : normal.size();
}

ButtonPicture CMorlenBitmapButton::currentPicture() const
{
    std::array<bool, ButtonPicture::SlotCount> available{};
    for (int slot = 0; slot < ButtonPicture::SlotCount; ++slot)
        available[slot] = !m_pictures[slot].isNull();
    ButtonPicture::State state;
    state.pressed = isDown();
    state.focused = hasFocus();
    state.disabled = !isEnabled();
    state.hover = m_hover;
    return ButtonPicture::choose(state, available);
}

QColor CMorlenBitmapButton::colourOf(ButtonPicture::TextColour kind) const
{
    switch (kind)
    {
    case ButtonPicture::TextColour::Hover:
        return m_hoverTextColour;
    case ButtonPicture::TextColour::Disabled:
        return m_disabledTextColour;
    case ButtonPicture::TextColour::Normal:
        break;
    }
    return m_textColour;
}

void CMorlenBitmapButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ButtonPicture chosen = currentPicture();
    const QPixmap& picture = m_pictures[chosen.slot];
    // Only the normal picture can be chosen while missing: the skin is not
    // there yet.
    painter.drawPixmap(0, 0, picture.isNull() ? SkinLibrary::placeholder(m_numbers[ButtonPicture::Normal], size()) : picture);
    if (!m_drawText)
        return;
    if (m_font)
        painter.setFont(*m_font);
    painter.setPen(colourOf(chosen.colour));
    painter.drawText(rect().translated(m_textOffsetX, m_textOffsetY), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void CMorlenBitmapButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CMorlenBitmapButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace kembo::client
