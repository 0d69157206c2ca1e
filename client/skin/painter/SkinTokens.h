#pragma once
#include <QColor>
#include <QString>

// The design language's values, read from tokens.json: every colour a picture
// uses comes from here (or is mixed from these), so one edit recolours the skin.
struct SkinTokens {
  QColor chrome, chromeRaised, surface, surfaceAlt, accent, accentSoft;
  QColor text, textMuted, textOnChrome, ok, warn, error, key;
  QString fontFamily;
  int typeBody = 12, typeTitle = 14, typeCaption = 11;
  int radiusControl = 4, radiusCard = 6;

  // Throws std::runtime_error when the file is missing or a colour is not "#RRGGBB".
  static SkinTokens load(const QString& path);
  // The pages' stylesheet: one custom property per token ("--" + key).
  static QString css(const QString& path);
};
