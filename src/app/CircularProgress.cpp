/*
 * Implements a busy indicator whose timer runs only while the widget is shown. Each tick calls
 * Step, which advances the head index by one modulo 12 and schedules a repaint. paintEvent draws
 * twelve radial strokes and colours each one by StateOf, which measures how many steps that
 * segment lies behind the head.
 */
#include "app/CircularProgress.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QtMath>

namespace {

// With 12 segments this gives one progress, one transition, four active and six inactive segments.
constexpr int ActiveTrail = 4;

// Inactive falls through to the grey default.
QColor ColourOf(CircularProgress::SegmentState state)
{
    switch (state) {
    case CircularProgress::SegmentState::Progress: return QColor(255, 128, 64);
    case CircularProgress::SegmentState::Transition: return QColor(249, 220, 57);
    case CircularProgress::SegmentState::Active: return QColor(0, 206, 206);
    case CircularProgress::SegmentState::Inactive: break;
    }
    return QColor(192, 192, 192);
}

} // namespace

CircularProgress::CircularProgress(QWidget* parent) : QWidget(parent)
{
    // Its own hint: no subclass exists yet while this constructor runs.
    resize(CircularProgress::sizeHint());
    FStepTimer.setInterval(StepIntervalMs);
    connect(&FStepTimer, &QTimer::timeout, this, &CircularProgress::Step);
}

QSize CircularProgress::sizeHint() const { return {32, 28}; }

CircularProgress::SegmentState CircularProgress::StateOf(int segment) const
{
    // C++ % can return a negative result, so adding SegmentCount and taking the modulo again keeps
    // the value in 0..11. For example, head 1 and segment 3 give -2 % 12 = -2, then 10, so that
    // segment is inactive.
    const int behindHead = ((FHead - segment) % SegmentCount + SegmentCount) % SegmentCount;
    if (behindHead == 0)
        return SegmentState::Progress;
    if (behindHead == 1)
        return SegmentState::Transition;
    if (behindHead <= 1 + ActiveTrail)
        return SegmentState::Active;
    return SegmentState::Inactive;
}

void CircularProgress::Step()
{
    // Wraps from 11 back to 0.
    FHead = (FHead + 1) % SegmentCount;
    update();
}

bool CircularProgress::IsAnimating() const { return FStepTimer.isActive(); }

void CircularProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Uses half the smaller side minus a 2-pixel margin. At 32 by 28 this gives outer 12, inner 6
    // and thickness 3.36; the round cap then reaches 13.68, inside the 14-pixel half height.
    const qreal outer = std::min(width(), height()) / 2.0 - 2.0;
    const qreal inner = outer * 0.5;
    const qreal thickness = std::max(2.0, outer * 0.28);
    for (int segment = 0; segment < SegmentCount; ++segment) {
        // Segment 0 points up; the head runs clockwise.
        const qreal angle = qDegreesToRadians(segment * 360.0 / SegmentCount);
        // Screen y grows downward, so (sin, -cos) puts angle 0 at the top, and 90 degrees at the
        // right.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.setPen(QPen(ColourOf(StateOf(segment)), thickness, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + direction * inner, centre + direction * outer);
    }
}

void CircularProgress::showEvent(QShowEvent* event)
{
    // The head index is not reset, so the animation resumes from where it was hidden.
    FStepTimer.start();
    QWidget::showEvent(event);
}

void CircularProgress::hideEvent(QHideEvent* event)
{
    FStepTimer.stop();
    QWidget::hideEvent(event);
}
