#include "ui/ButtonPicture.h"
#include "ui/CMediaSoundCtl.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/CMorlenPropertySheet.h"
#include "ui/CMorlenScrollBar.h"
#include "ui/SkinLibrary.h"
#include "ui/SkinnedFrame.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kembo::client;

namespace {

/// A window that paints a mark of its own over whatever is below.
class MarkedWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(50, 30, 4, 4), Qt::darkGreen); }
};

} // namespace

/// The skinned controls against pictures of plain colours, one per number.
class SkinnedControlsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_pictures;

    void paint(int id, QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QVERIFY(image.save(m_pictures.filePath(QStringLiteral("%1.png").arg(id))));
    }

    static QColor centreOf(QWidget& widget)
    {
        const QImage shot = widget.grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() - 2);
    }

private slots:
    void initTestCase()
    {
        paint(1, {40, 20}, Qt::red);    // normal
        paint(2, {40, 20}, Qt::green);  // pressed
        paint(3, {40, 20}, Qt::blue);   // focused
        paint(4, {40, 20}, Qt::yellow); // hover
        paint(5, {40, 20}, Qt::gray);   // disabled
        paint(10, {10, 8}, Qt::white);  // slider thumb (white is its key colour)
        paint(11, {110, 8}, Qt::black); // slider track
        paint(20, {30, 20}, Qt::magenta); // a window's background
        SkinLibrary::setPictureFolder(m_pictures.path());
    }

    void choiceTable()
    {
        using S = ButtonPicture;
        const std::array<bool, S::SlotCount> all{true, true, true, true, true, true};
        const std::array<bool, S::SlotCount> normalAndHover{true, false, false, true, false, false};
        struct Case
        {
            S::State state;
            std::array<bool, S::SlotCount> available;
            S::Slot slot;
            S::TextColour colour;
        };
        const Case cases[] = {
            {{}, all, S::Normal, S::TextColour::Normal},
            {{.pressed = true, .hover = true}, all, S::Pressed, S::TextColour::Normal},
            {{.focused = true, .hover = true}, all, S::HoverFocused, S::TextColour::Hover},
            {{.focused = true}, all, S::Focused, S::TextColour::Normal},
            {{.disabled = true}, all, S::Disabled, S::TextColour::Disabled},
            {{.hover = true}, all, S::Hover, S::TextColour::Hover},
            {{.hover = true}, normalAndHover, S::Hover, S::TextColour::Hover},
            {{.pressed = true}, normalAndHover, S::Normal, S::TextColour::Normal},            // no pressed picture
            {{.pressed = true, .hover = true}, normalAndHover, S::Hover, S::TextColour::Hover},
            {{.disabled = true}, normalAndHover, S::Normal, S::TextColour::Normal},           // no disabled picture
            {{.focused = true}, normalAndHover, S::Normal, S::TextColour::Normal},
        };
        for (const Case& c : cases)
        {
            const S chosen = S::choose(c.state, c.available);
            QCOMPARE(chosen.slot, c.slot);
            QCOMPARE(chosen.colour, c.colour);
        }
    }

    void buttonShowsItsStatePictures()
    {
        QWidget window;
        window.resize(200, 100);
        CMorlenBitmapButton button(&window);
        QVERIFY(button.setBitmaps(1, 2, 3, 4, 0, 5));
        button.attach(10, 10);
        QCOMPARE(button.size(), QSize(40, 20));
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(centreOf(button), QColor(Qt::red));
        QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
        QApplication::sendEvent(&button, &enter);
        QCOMPARE(centreOf(button), QColor(Qt::yellow));
        button.setDown(true);
        QCOMPARE(centreOf(button), QColor(Qt::green));
        button.setDown(false);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        QCOMPARE(centreOf(button), QColor(Qt::red));
        button.setEnabled(false);
        QCOMPARE(centreOf(button), QColor(Qt::gray));
    }

    void missingPictureIsReportedAndShownAsStandIn()
    {
        CMorlenBitmapButton button;
        button.setFallbackSize({30, 12});
        QVERIFY(!button.setBitmaps(999));
        button.sizeToBitmap();
        QCOMPARE(button.size(), QSize(30, 12));
        QVERIFY(!button.grab().isNull());
        CMorlenBitmapButton partial;
        QVERIFY(!partial.setBitmaps(1, 998)); // the optional one is missing; the rest stays
        partial.sizeToBitmap();
        QCOMPARE(partial.size(), QSize(40, 20));
    }

    void keyColourLeftUnpainted()
    {
        QImage image(4, 1, QImage::Format_RGB32);
        image.fill(QColor(0xFF, 0x00, 0xFF));
        image.setPixelColor(0, 0, Qt::red);
        const QPixmap keyed = SkinLibrary::keyed(QPixmap::fromImage(image));
        const QImage out = keyed.toImage();
        QCOMPARE(out.pixelColor(0, 0).alpha(), 255);
        QCOMPARE(out.pixelColor(1, 0).alpha(), 0);
    }

    void sliderPostsEachValueOnce()
    {
        QWidget parent;
        CMorlenScrollBar slider(&parent);
        QVERIFY(slider.create(QRect(0, 0, 110, 8), 11, 10, 100));
        QSignalSpy posted(&slider, &CMorlenScrollBar::valueNotified);
        // The thumb is 10 wide, the track 100 wider: its middle is x 50.
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(55, 4)); // centres the thumb at once
        QCOMPARE(posted.count(), 1);
        QCOMPARE(posted.at(0).at(0).toInt(), 50);
        for (int x : {56, 56, 55, 55})
            QTest::mouseMove(&slider, QPoint(x, 4));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(55, 4));
        QList<int> values;
        for (const auto& arguments : posted)
            values.append(arguments.at(0).toInt());
        QCOMPARE(values, (QList<int>{50, 51, 50})); // a value repeats only after another came between
        slider.setValue(20);
        QCOMPARE(slider.thumbPosition(), 20);
        QCOMPARE(posted.count(), 3); // setting posts nothing
    }

    void sliderKeepsLongClipsInMilliseconds()
    {
        // A clip's position in milliseconds: travel × position passes 2^31
        // after about two hours.
        QWidget parent;
        CMorlenScrollBar slider(&parent);
        QVERIFY(slider.create(QRect(0, 0, 310, 8), 11, 10));
        const int tenHours = 10 * 3600 * 1000;
        slider.setRange(0, tenHours);
        const struct
        {
            int value;
            int thumb;
        } cases[] = {{0, 0}, {tenHours / 4, 75}, {130 * 60 * 1000, 65}, {tenHours - 1, 299}, {tenHours, 300}};
        for (const auto& c : cases)
        {
            slider.setValue(c.value);
            QCOMPARE(slider.thumbPosition(), c.thumb);
        }
        QSignalSpy posted(&slider, &CMorlenScrollBar::valueNotified);
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(155, 4)); // the thumb's middle at the track's middle
        QCOMPARE(posted.count(), 1);
        QCOMPARE(posted.at(0).at(0).toInt(), tenHours / 2);
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(155, 4));
    }

    void volumeEnds()
    {
        CMediaSoundCtl volume;
        volume.resize(80, 24);
        QSignalSpy posted(&volume, &CMediaSoundCtl::valueNotified);
        QTest::mousePress(&volume, Qt::LeftButton, {}, QPoint(7, 10));
        QCOMPARE(posted.count(), 0); // left of the track: nothing
        QTest::mousePress(&volume, Qt::LeftButton, {}, QPoint(68, 10));
        QCOMPARE(volume.value(), 100);
        QCOMPARE(volume.knobPosition(), CMediaSoundCtl::KnobMax);
        QTest::mouseRelease(&volume, Qt::LeftButton, {}, QPoint(68, 10));
        volume.setValue(50);
        QCOMPARE(volume.knobPosition(), 8 + 50 * 57 / 100);
    }

    void wizardButtonStates()
    {
        CMorlenPropertySheet sheet(QStringLiteral("注册"));
        sheet.addPage(new QWidget);
        sheet.addPage(new QWidget);
        auto* next = sheet.button(CMorlenPropertySheet::Next);
        sheet.setButtonState(3, 0);
        QVERIFY(!next->isEnabled());
        sheet.setButtonState(3, 1);
        QVERIFY(next->isEnabled());
        sheet.setButtonState(2);
        QVERIFY(sheet.button(CMorlenPropertySheet::Finish)->isVisibleTo(&sheet));
        QVERIFY(!sheet.button(CMorlenPropertySheet::Cancel)->isVisibleTo(&sheet));
        sheet.setButtonState(1);
        QVERIFY(sheet.button(CMorlenPropertySheet::Back)->isEnabled());
        QVERIFY(!sheet.button(CMorlenPropertySheet::Finish)->isVisibleTo(&sheet));
    }

    void frameDrawsItsPictureOrItsFallbackUnderTheWindow()
    {
        using Fill = SkinnedFrame::Fill;
        struct Case
        {
            const char* name;
            int bitmap; ///< 99: missing
            Fill fill;
            QRect place; ///< null: the whole window
            QPoint probe;
            QColor expected; ///< invalid: anything but magenta and cyan
        };
        const Case cases[] = {
            {"picture at the corner", 20, Fill::AtCorner, {}, {5, 5}, Qt::magenta},
            {"nothing beyond the picture", 20, Fill::AtCorner, {}, {40, 25}, {}},
            {"picture tiled", 20, Fill::Tiled, {}, {40, 25}, Qt::magenta},
            {"fallback over the window", 99, Fill::AtCorner, {}, {40, 25}, Qt::cyan},
            {"picture at the place", 20, Fill::AtCorner, {10, 10, 20, 20}, {12, 12}, Qt::magenta},
            {"nothing before the place", 20, Fill::AtCorner, {10, 10, 20, 20}, {5, 5}, {}},
            {"fallback over the place", 99, Fill::AtCorner, {10, 10, 20, 20}, {25, 25}, Qt::cyan},
            {"no fallback beside the place", 99, Fill::AtCorner, {10, 10, 20, 20}, {35, 35}, {}},
            {"the window paints over it", 99, Fill::AtCorner, {}, {51, 31}, Qt::darkGreen},
        };
        for (const Case& c : cases)
        {
            MarkedWindow window;
            window.resize(60, 40);
            auto* frame = new SkinnedFrame(&window, SkinLibrary::bitmap(c.bitmap), Qt::cyan, c.fill);
            if (!c.place.isNull())
                frame->setPlace(c.place);
            const QColor seen = window.grab().toImage().pixelColor(c.probe);
            if (c.expected.isValid())
                QVERIFY2(seen == c.expected, c.name);
            else
                QVERIFY2(seen != QColor(Qt::magenta) && seen != QColor(Qt::cyan), c.name);
        }
    }

    void frameDragsByItsStripOnly()
    {
        struct Case
        {
            const char* name;
            int dragHeight; ///< 0: `strip` instead
            QRect strip;
            QPoint press;
            bool moves;
        };
        const Case cases[] = {
            {"inside the top strip", 20, {}, {50, 10}, true},
            {"below the top strip", 20, {}, {50, 30}, false},
            {"inside a strip", 0, {0, 0, 20, 10}, {5, 5}, true},
            {"beside a strip", 0, {0, 0, 20, 10}, {30, 5}, false},
            {"without a strip", 0, {}, {5, 5}, false},
        };
        for (const Case& c : cases)
        {
            QWidget window(nullptr, Qt::FramelessWindowHint);
            window.resize(60, 40);
            auto* frame = new SkinnedFrame(&window, {}, QColor());
            if (c.dragHeight > 0)
                frame->setDragHeight(c.dragHeight);
            else
                frame->setDragStrip(c.strip);
            window.move(100, 100);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            const QPoint before = window.pos();
            const QPointF to = QPointF(c.press + QPoint(25, 15));
            QTest::mousePress(&window, Qt::LeftButton, {}, c.press);
            QMouseEvent move(QEvent::MouseMove, to, window.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(&window, &move);
            QTest::mouseRelease(&window, Qt::LeftButton, {}, to.toPoint());
            QVERIFY2(window.pos() == (c.moves ? before + QPoint(25, 15) : before), c.name);
        }
    }
};

QTEST_MAIN(SkinnedControlsTest)
#include "SkinnedControlsTest.moc"
