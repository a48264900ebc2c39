/*
 * Draws the share targets' symbols with QPainter paths inside a fixed 60 x 60 design square, and
 * PaintShareIcon maps that square onto the caller's area by translating and scaling. The e-mail
 * target is drawn as an envelope. Every other target is drawn as a shaded speech bubble whose
 * colour and letter come from BubbleOf. ShareIcon paints one symbol into a transparent pixmap.
 * PaintShareIcon wraps the drawing in save and restore, so the pen, brush and transform changes
 * made by the painting functions do not reach the caller.
 */
#include "share/ShareIcons.h"

#include <algorithm>

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Every symbol is drawn in a 60 x 60 design square and scaled to its area.
constexpr qreal DesignSize = 60.0;

struct Bubble {
    QColor colour;
    QChar initial;
};

// PaintShareIcon never asks this function for Email. Email, and any value the switch does not
// list, falls through to a grey '?'.
Bubble BubbleOf(ShareTarget target)
{
    switch (target) {
    case ShareTarget::Facebook: return {QColor(59, 89, 152), u'F'};
    case ShareTarget::Twitter: return {QColor(29, 161, 242), u'T'};
    case ShareTarget::StumbleUpon: return {QColor(235, 73, 36), u'S'};
    case ShareTarget::Reddit: return {QColor(255, 69, 0), u'R'};
    case ShareTarget::Digg: return {QColor(40, 40, 40), u'D'};
    case ShareTarget::Email: break;
    }
    return {QColor(Qt::gray), u'?'};
}

// A glyph outline scaled to fill `box` at most, centred in it, so the letter
// has the same size whichever sans-serif font the system supplies.
QPainterPath FittedLetter(QChar letter, const QRectF& box)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    // The glyph is first laid out at a large fixed size and measured, so the scale below depends
    // on the real outline and not on the font's metrics.
    font.setPixelSize(100);
    QPainterPath glyph;
    glyph.addText(0, 0, font, QString(letter));
    const QRectF bounds = glyph.boundingRect();
    // The smaller ratio keeps the letter's proportions. For example, a glyph 70 wide and 72 high
    // in the 26 x 28 box gives min(0.371, 0.389) = 0.371, so it fills the width and is centred
    // vertically.
    const qreal scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
    QTransform fit;
    // The transform is applied to points in reverse order: the glyph's centre moves to the origin,
    // is scaled there, and then lands on the box's centre.
    fit.translate(box.center().x(), box.center().y());
    fit.scale(scale, scale);
    fit.translate(-bounds.center().x(), -bounds.center().y());
    return fit.map(glyph);
}

QPainterPath BubbleOutline()
{
    QPainterPath outline;
    // The 54 x 44 body ends at y = 47. The tail starts at y = 44 and overlaps it, so the united
    // outline has no seam where they meet.
    outline.addRoundedRect(QRectF(3, 3, 54, 44), 11, 11);
    QPainterPath tail;
    tail.moveTo(13, 44);
    tail.lineTo(9, 57);
    tail.lineTo(27, 44);
    tail.closeSubpath();
    return outline.united(tail);
}

void PaintBubble(QPainter& painter, const Bubble& bubble)
{
    QLinearGradient shade(0, 3, 0, 57);
    shade.setColorAt(0, bubble.colour.lighter(135));
    shade.setColorAt(1, bubble.colour);
    painter.setPen(QPen(bubble.colour.darker(140), 1.5));
    painter.setBrush(shade);
    painter.drawPath(BubbleOutline());

    // The letter box spans y 11 to 39, which keeps the initial inside the rounded body and clear
    // of the tail.
    const QPainterPath letter = FittedLetter(bubble.initial, QRectF(17, 11, 26, 28));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 70));
    // A translucent dark copy, offset by (1, 1.5) and drawn before the white letter, shows as a
    // drop shadow. Swapping the two draws would cover the letter.
    painter.drawPath(letter.translated(1, 1.5));
    painter.setBrush(Qt::white);
    painter.drawPath(letter);
}

void PaintEnvelope(QPainter& painter)
{
    const QColor ink(60, 100, 150);
    const QRectF body(3, 13, 53, 36);
    QLinearGradient paper(0, body.top(), 0, body.bottom());
    paper.setColorAt(0, QColor(255, 255, 252));
    paper.setColorAt(1, QColor(226, 233, 242));
    painter.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(paper);
    painter.drawRoundedRect(body, 4, 4);

    // The flap's point sits 21 units below the top edge, and the two inner fold lines end 17 units
    // down, near that point.
    const QPointF fold(body.center().x(), body.top() + 21);
    painter.setBrush(QColor(205, 220, 240));
    painter.drawPolygon(QPolygonF{body.topLeft() + QPointF(1, 1), fold, body.topRight() + QPointF(-1, 1)});
    painter.drawLine(body.bottomLeft() + QPointF(2, -2), QPointF(body.left() + 20, body.top() + 17));
    painter.drawLine(body.bottomRight() + QPointF(-2, -2), QPointF(body.right() - 20, body.top() + 17));
}

} // namespace

void PaintShareIcon(QPainter& painter, ShareTarget target, const QRectF& area)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(area.topLeft());
    // Each axis is scaled on its own, so an area that is not square stretches the symbol.
    painter.scale(area.width() / DesignSize, area.height() / DesignSize);
    if (target == ShareTarget::Email)
        PaintEnvelope(painter);
    else
        PaintBubble(painter, BubbleOf(target));
    painter.restore();
}

QPixmap ShareIcon(ShareTarget target)
{
    // The envelope and its 2-unit pen reach x = 57 at most, so the 59-pixel-wide picture cuts
    // nothing off it.
    const int width = target == ShareTarget::Email ? 59 : 60;
    QPixmap icon(width, 60);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    // The e-mail symbol keeps its proportions in the narrower picture.
    PaintShareIcon(painter, target, QRectF(0, 0, 60, 60));
    return icon;
}
