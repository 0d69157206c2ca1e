#include "ui/ControlTable.h"

#include "ui/CExplorer.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/PlainText.h"

#include <QLabel>
#include <QLineEdit>

namespace kembo::client {

namespace {

const QColor LinkHover(0, 0, 204);

QWidget* makeButton(QWidget* parent, const ControlSpec& spec)
{
    auto* button = new CMorlenBitmapButton(parent);
    button->setText(QString::fromUtf8(spec.caption));
    button->setFallbackSize(spec.rect.size());
    const auto& b = spec.bitmaps;
    button->setBitmaps(b[0], b[1], b[2], b[3], 0, b[4]);
    const bool drawCaption = spec.kind != ControlSpec::Kind::Button;
    const QColor hover = spec.kind == ControlSpec::Kind::Link ? LinkHover : QColor(Qt::black);
    button->setTextStyle(Qt::black, hover, QColor(196, 196, 196), ControlTable::captionFont(), 0, 0, drawCaption);
    button->attach(spec.rect.x(), spec.rect.y());
    return button;
}

QWidget* makeWidget(QWidget* parent, const ControlSpec& spec)
{
    switch (spec.kind)
    {
    case ControlSpec::Kind::Button:
    case ControlSpec::Kind::Caption:
    case ControlSpec::Kind::Link:
        return makeButton(parent, spec);
    case ControlSpec::Kind::Edit:
        return new QLineEdit(parent);
    case ControlSpec::Kind::Static:
    {
        // A window's labels show captions and outside text, never markup.
        auto* label = new QLabel(parent);
        PlainText::keep(label);
        label->setText(QString::fromUtf8(spec.caption));
        return label;
    }
    case ControlSpec::Kind::Browser:
        return new CExplorer(parent);
    }
    return nullptr;
}

} // namespace

QFont ControlTable::captionFont()
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(12);
    return font;
}

QHash<int, QWidget*> ControlTable::place(QWidget* parent, std::span<const ControlSpec> table)
{
    QHash<int, QWidget*> controls;
    for (const ControlSpec& spec : table)
    {
        QWidget* widget = makeWidget(parent, spec);
        widget->setObjectName(QString::number(spec.id));
        if (*spec.tooltip)
            widget->setToolTip(QString::fromUtf8(spec.tooltip));
        if (auto* button = qobject_cast<CMorlenBitmapButton*>(widget); !button)
            widget->setGeometry(spec.rect);
        controls.insert(spec.id, widget);
    }
    return controls;
}

} // namespace kembo::client
