#pragma once

#include <QString>

class QLabel;

namespace kembo::client {

/// Text from outside the program (the portal's titles, dates and nicknames,
/// a page's captions) shown by a widget. Qt guesses markup in a label's and
/// a tooltip's text: a title holding `<img src="/dev/zero">` would make it
/// read that file without end. Whatever comes from outside is shown through
/// these, as the characters it holds.
///
/// User-interface thread only (they touch widgets or build their texts);
/// nothing throws.
class PlainText
{
public:
    /// Makes `label` show its texts as they are, never as markup.
    static void keep(QLabel* label);

    /// A tooltip that shows `text` as it is (escaped into a rich text that
    /// holds nothing else); empty for an empty text.
    static QString toolTip(const QString& text);
};

} // namespace kembo::client
