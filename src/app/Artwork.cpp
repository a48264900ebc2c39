/*
 * Draws the program's own pictures with QPainter onto transparent pixmaps, so the window shows
 * through wherever nothing is painted. PaintSymbol draws in a 100 by 100 design square that it
 * scales to any target rectangle, so Logo and TrayIcon reuse it at different sizes. Logo pairs the
 * symbol with a wordmark outline that is fitted to a box. ShareStrip spaces the share icons across
 * equal cells. The shared colour constants keep the symbol's ring and tail consistent wherever it
 * is drawn.
 */
#include "app/Artwork.h"

#include <algorithm>
#include <iterator>

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "share/ShareIcons.h"

namespace {

const QColor Teal(0, 170, 190);
const QColor Orange(255, 128, 64);
const QColor Sun(249, 220, 57);

// A new QPixmap's pixels are undefined, so it is filled with transparent before painting;
// otherwise unpainted areas could show stray content.
QPixmap TransparentPixmap(int width, int height)
{
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    return picture;
}

// The program's symbol, drawn in a 100 x 100 design square: a ring that
// frames a small landscape, its tail turning it into a "Q".
void PaintSymbol(QPainter& painter, const QRectF& area)
{
    // The save/restore pair keeps the translation, scale, clip and pen from leaking into the
    // caller's painter, which Logo goes on to use for the wordmark.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(area.topLeft());
    // Maps design units onto the area. For Logo's 86 by 86 area, one unit becomes 0.86 pixels, so
    // the centre (46, 46) lands at about (43.6, 41.6) on the pixmap.
    painter.scale(area.width() / 100.0, area.height() / 100.0);

    const QPointF centre(46, 46);
    QPainterPath inside;
    inside.addEllipse(centre, 33, 33);
    QLinearGradient sky(0, 13, 0, 79);
    sky.setColorAt(0, QColor(120, 200, 255));
    sky.setColorAt(1, QColor(215, 240, 255));
    painter.fillPath(inside, sky);

    // The disc spans 13 to 79 on each axis, but the hills run from 8 to 86, so clipping to the
    // disc trims them to the circle.
    painter.setClipPath(inside);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Sun);
    painter.drawEllipse(QPointF(60, 32), 9, 9);
    QPainterPath hills;
    hills.moveTo(8, 82);
    hills.lineTo(32, 46);
    hills.lineTo(46, 64);
    hills.lineTo(58, 52);
    hills.lineTo(86, 82);
    hills.closeSubpath();
    painter.setBrush(QColor(70, 160, 80));
    painter.drawPath(hills);
    // Clipping is switched off before the ring is drawn, because its 10-wide stroke at radius 37
    // covers radii 32 to 42, mostly outside the clip disc.
    painter.setClipping(false);

    // The gradient radius of 42 is the ring's outer edge. The stroke's inner edge at radius 32
    // sits at 0.76 of the gradient, so across its width the ring runs from nearly the lighter teal
    // to the darker one.
    QRadialGradient ringShade(centre, 42);
    ringShade.setColorAt(0.7, Teal.lighter(130));
    ringShade.setColorAt(1, Teal.darker(120));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(ringShade), 10));
    painter.drawEllipse(centre, 37, 37);

    // The round cap adds 5.5 units past each end, about 3.9 on each axis along the diagonal, so
    // the tail reaches roughly (93.9, 93.9) and stays inside the square.
    painter.setPen(QPen(Orange, 11, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(60, 60), QPointF(90, 90));
    painter.restore();
}

// The word in a bold sans-serif outline, scaled to fill `box` at most.
QPainterPath FittedWord(const QString& word, const QRectF& box)
{
    // Building the outline at a fixed 100 pixels and then scaling the path makes the result
    // independent of screen font settings.
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(100);
    QPainterPath text;
    text.addText(0, 0, font, word);
    const QRectF bounds = text.boundingRect();
    // Taking the smaller ratio keeps the aspect ratio, and the tighter side fills the box. Bounds
    // of 400 by 100 in a 188 by 52 box give min(0.47, 0.52) = 0.47, so the word fills the width
    // and is 47 high.
    const qreal scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
    QTransform fit;
    // The transforms apply to points last-to-first. The bounds' bottom-left moves to the origin,
    // is scaled, and then goes to the box's bottom-left, so the word sits on the box's bottom edge
    // with any spare height above it.
    fit.translate(box.left(), box.bottom());
    fit.scale(scale, scale);
    fit.translate(-bounds.left(), -bounds.bottom());
    return fit.map(text);
}

void PaintWordmark(QPainter& painter, const QRectF& box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath word = FittedWord(QStringLiteral("Quorbel"), box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 50));
    // The shadow is drawn first, as a translucent copy shifted by 1.5 and 2, so the filled word
    // covers all but its offset edge.
    painter.drawPath(word.translated(1.5, 2));
    QLinearGradient ink(0, box.top(), 0, box.bottom());
    ink.setColorAt(0, QColor(60, 75, 95));
    ink.setColorAt(1, QColor(25, 35, 50));
    painter.setBrush(ink);
    painter.drawPath(word);
    painter.restore();
}

} // namespace

QPixmap Artwork::Logo()
{
    // The wordmark box ends at y 62, so the band below it on the right stays empty.
    QPixmap logo = TransparentPixmap(294, 92);
    QPainter painter(&logo);
    PaintSymbol(painter, QRectF(4, 2, 86, 86));
    PaintWordmark(painter, QRectF(100, 10, 188, 52));
    return logo;
}

QPixmap Artwork::ShareStrip()
{
    constexpr int IconSide = 52;
    constexpr ShareTarget Order[] = {ShareTarget::Facebook, ShareTarget::Twitter, ShareTarget::Email,
                                     ShareTarget::StumbleUpon, ShareTarget::Reddit, ShareTarget::Digg};
    QPixmap strip = TransparentPixmap(345, 56);
    QPainter painter(&strip);
    // Six cells across 345 pixels gives 57.5 each. Each 52-pixel icon is centred in its cell, so
    // icon 1 starts at x 57.5 + 2.75 = 60.25, and every icon starts at y 2.
    const qreal cell = strip.width() / qreal(std::size(Order));
    for (std::size_t i = 0; i < std::size(Order); ++i) {
        const QRectF area(i * cell + (cell - IconSide) / 2, (strip.height() - IconSide) / 2.0, IconSide, IconSide);
        PaintShareIcon(painter, Order[i], area);
    }
    return strip;
}

QIcon Artwork::TrayIcon()
{
    QPixmap icon = TransparentPixmap(48, 48);
    QPainter painter(&icon);
    PaintSymbol(painter, QRectF(0, 0, 48, 48));
    // Painting is ended before the pixmap goes into the QIcon.
    painter.end();
    return QIcon(icon);
}
