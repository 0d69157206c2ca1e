#include "WindowBackgrounds.h"

#include <QHash>
#include <QPainterPath>
#include <functional>
#include <stdexcept>

#include "LineIcons.h"

namespace {

struct Bg {
  const SkinCanvas& c;
  QPainter& p;
  int w, h;
  const SkinTokens& t() const { return c.tokens(); }
  QColor line() const { return SkinCanvas::mix(t().surfaceAlt, t().text, 0.10); }

  void chrome() const { c.fillChrome(p, QRect(0, 0, w, h), 0); }
  void title(const QString& text, int x = 12) const { c.titleText(p, x, 20, text); }
  // The light body of a dialog under its title strip, inside a one-pixel chrome frame.
  void body(int top) const { p.fillRect(QRect(1, top, w - 2, h - top - 1), t().surface); }
  void frame(const QRect& r) const { c.card(p, QRectF(r).adjusted(-1, -1, 1, 1), Qt::transparent, line(), 2); }
  void white(const QRect& r) const { c.card(p, QRectF(r).adjusted(-1, -1, 1, 1), Qt::white, line(), 2); }
  void text(int x, int baseline, const QString& s, const QColor& col, int px, bool bold = false) const {
    c.label(p, QPointF(x, baseline), s, col, px, bold);
  }
  void body12(int x, int baseline, const QString& s) const { text(x, baseline, s, t().text, t().typeBody); }
  void muted(int x, int baseline, const QString& s) const { text(x, baseline, s, t().textMuted, t().typeCaption); }
  void heading(int x, int y, int width, const QString& s) const { c.heading(p, x, y, width, s); }
  void icon(const QString& name, int x, int y, int size, const QColor& col) const {
    LineIcons::draw(p, name, QRectF(x, y, size, size), col);
  }
  void dialog(const QString& name) const { chrome(); title(name); body(SkinCanvas::titleHeight); }
  // A tip's message: an accent icon and one or two lines of text.
  void message(const QString& iconName, int y, const QString& first, const QString& second = {}) const {
    icon(iconName, 18, y - 16, 24, t().accent);
    body12(50, y, first);
    if (!second.isEmpty()) muted(50, y + 18, second);
  }
};

void mainWindow(Bg& b) {
  b.chrome();
  b.text(36, 20, "Kembo", b.t().textOnChrome, b.t().typeTitle, true);
  const int wordmark = b.c.textWidth("Kembo", b.t().typeTitle, true);
  b.text(36 + wordmark + 6, 20, "视频客户端", SkinCanvas::mix(b.t().textOnChrome, b.t().chrome, 0.4),
         b.t().typeCaption);
  b.c.card(b.p, QRectF(12, 63, 422, 659), b.t().surface, QColor(), b.t().radiusCard);
  // Account block at the left, search at the right, one divider between.
  b.muted(25, 88, "我的账号");
  b.p.fillRect(QRect(165, 76, 1, 60), b.t().surfaceAlt);
  b.muted(180, 88, "搜索视频");
  // One tall well as high as the search button, the edit box centred in it.
  b.c.card(b.p, QRectF(174, 96, 184, 42), Qt::white, SkinCanvas::mix(b.t().surfaceAlt, b.t().text, 0.18),
           b.t().radiusCard);
  b.c.hairline(b.p, 20, 426, 145, b.t().surfaceAlt);
  b.heading(21, 150, 97, "分类导航");
  b.white(QRect(21, 182, 97, 447));
  b.white(QRect(124, 181, 300, 425));
  b.frame(QRect(20, 634, 403, 82));
}

// The player card of both modes: dark card, black screen, transport area under it.
void playerCard(Bg& b, int dx) {
  b.c.card(b.p, QRectF(15 + dx, 56, 382, 362), b.c.cardColour(), QColor(), b.t().radiusCard);
  b.p.fillRect(QRect(17 + dx, 58, 376, 280), Qt::black);
}

void playerPanel(Bg& b) {
  b.chrome();
  playerCard(b, 0);
  b.white(QRect(23, 423, 364, 46));
  b.text(402, 78, "视频简介", b.t().textOnChrome, b.t().typeBody, true);
  b.white(QRect(402, 88, 154, 422));
  b.text(20, 514, "网友评论", b.t().textOnChrome, b.t().typeBody, true);
  b.white(QRect(16, 520, 541, 153));
  b.c.socket(b.p, QRect(18, 679, 461, 31));
}

void compactPlayer(Bg& b) {
  b.chrome();
  // The main window's wordmark is cut away in this mode: the panel carries it.
  b.c.mark(b.p, QRectF(10, 7, 16, 16), b.t().accent, false);
  b.text(30, 20, "Kembo", b.t().textOnChrome, b.t().typeTitle, true);
  b.c.card(b.p, QRectF(277, 33, 109, 21), b.t().surface, QColor(), b.t().radiusControl);
  playerCard(b, 3);
}

void about(Bg& b) {
  b.dialog("关于 Kembo");
  b.c.hairline(b.p, 16, b.w - 16, 150, b.t().surfaceAlt);
  b.muted(20, 140, "在线视频，边下边看");
}

void setup(Bg& b) {
  b.chrome();
  b.title("系统设置");
  b.body(69);
}

void setupPersonal(Bg& b) {
  b.p.fillRect(QRect(0, 0, b.w, b.h), b.t().surface);
  for (int y : {38, 68, 98, 128, 158}) b.c.hairline(b.p, 8, b.w - 8, y, b.t().surfaceAlt);
  b.c.socket(b.p, QRect(140, 105, 100, 17));
  b.c.socket(b.p, QRect(140, 135, 100, 17));
}

// A label that ends just before the edit it names, and the edit's unit after it.
void editRow(Bg& b, const QRect& edit, const QString& name, const QString& unit) {
  const int baseline = edit.top() + 12;
  b.body12(std::max(12, edit.left() - 9 - b.c.textWidth(name, b.t().typeBody)), baseline, name);
  b.c.socket(b.p, edit);
  if (!unit.isEmpty()) b.muted(edit.right() + 9, baseline, unit);
}

void setupBuffer(Bg& b) {
  b.p.fillRect(QRect(0, 0, b.w, b.h), b.t().surface);
  b.body12(15, 26, "视频缓冲目录：");
  b.c.socket(b.p, QRect(15, 36, 184, 15));
  editRow(b, QRect(91, 66, 49, 15), "最大速度", "KB/秒（0 为不限）");
  editRow(b, QRect(91, 96, 49, 15), "同时任务", "个");
  editRow(b, QRect(114, 126, 49, 15), "磁盘空间上限", "MB");
  editRow(b, QRect(68, 156, 49, 15), "自动删除", "天前的视频");
  b.c.hairline(b.p, 8, b.w - 8, 176, b.t().surfaceAlt);
}

void focus(Bg& b) {
  b.chrome();
  b.title("今日焦点", 8);
  b.c.card(b.p, QRectF(86, 4, 72, 18), b.t().surface, QColor(), 9);
  b.white(QRect(14, 33, 155, 154));
}

void downloads(Bg& b) {
  b.dialog("下载列表");
  b.c.hairline(b.p, 16, b.w - 16, 80, b.t().surfaceAlt);
  b.muted(30, 98, "正在缓冲和已下载的视频");  // the list page draws its own column heads
  b.white(QRect(30, 108, 338, 350));
}

void recommend(Bg& b) {
  b.dialog("推荐给好友");
  b.message("share", 66, "视频地址已复制到剪贴板，", "快粘贴给你的好友吧！");
}

void subscribe(Bg& b) {
  b.dialog("定制设置");
  b.muted(31, 60, "定制后，“我的定制”按关键字找视频");
  b.body12(31, 82, "添加关键字：");
  b.c.socket(b.p, QRect(31, 91, 144, 21));
  b.heading(20, 140, 229, "我的关键字");
  b.white(QRect(20, 180, 229, 240));
}

void wizard(Bg& b) {
  b.chrome();
  b.title("注册");
  b.text(20, 62, "欢迎加入 Kembo", b.t().textOnChrome, 18, true);
  b.text(20, 86, "三步免费获得您的 KM 号：阅读协议、填写资料、完成注册",
         SkinCanvas::mix(b.t().textOnChrome, b.t().chrome, 0.3), b.t().typeCaption);
  b.c.card(b.p, QRectF(4, 100, b.w - 8, b.h - 104), b.t().surface, QColor(), b.t().radiusCard);
  b.c.hairline(b.p, 10, b.w - 10, 362, b.t().surfaceAlt);
}

void wizardPage(Bg& b) { b.p.fillRect(QRect(0, 0, b.w, b.h), b.t().surface); }

void tipFavourite(Bg& b) {
  b.dialog("收藏");
  b.message("star", 62, "已成功添加到收藏夹！");
}

void tipPlaylist(Bg& b) {
  b.dialog("下载列表");
  b.message("download", 62, "已成功加入下载列表！");
}

void tipFinished(Bg& b) {
  b.dialog("下载完成");
  b.p.fillRect(QRect(1, 30, 3, b.h - 31), b.t().ok);
}

void quit(Bg& b) {
  b.dialog("退出 Kembo");
  b.message("question", 60, "确定要退出 Kembo 吗？", "未完成的下载将在下次启动后继续。");
}

// The question names the link's host, which the program writes at (50,44).
void playLink(Bg& b) {
  b.dialog("播放链接");
  b.icon("question", 18, 44, 24, b.t().accent);
}

void openUrl(Bg& b) {
  b.dialog("打开网址");
  b.muted(20, 52, "输入视频文件的网址，Kembo 将为您播放");
  b.body12(30, 80, "网址：");
  b.c.socket(b.p, QRect(78, 65, 216, 21));
}

using Painter = std::function<void(Bg&)>;

const QHash<QString, Painter>& painters() {
  static const QHash<QString, Painter> table = {
      {"main", mainWindow},        {"player", playerPanel},     {"compact", compactPlayer},
      {"about", about},            {"setup", setup},            {"setup-personal", setupPersonal},
      {"setup-buffer", setupBuffer}, {"focus", focus},          {"downloads", downloads},
      {"recommend", recommend},    {"subscribe", subscribe},    {"wizard", wizard},
      {"wizard-page", wizardPage}, {"tip-favourite", tipFavourite}, {"tip-playlist", tipPlaylist},
      {"tip-finished", tipFinished}, {"quit", quit},            {"open-url", openUrl},
      {"play-link", playLink},
  };
  return table;
}

}  // namespace

QImage WindowBackgrounds::draw(const BitmapEntry& e) const {
  const auto it = painters().find(e.recipeArg(0));
  if (it == painters().end()) throw std::runtime_error("unknown background " + e.recipe.toStdString());
  QImage img = blankImage(e.width, e.height);
  QPainter p(&img);
  prepare(p);
  Bg b{c, p, e.width, e.height};
  (*it)(b);
  p.end();
  return img.convertToFormat(QImage::Format_RGB32);
}
