#pragma once
#include <QPixmap>

class QPainter;
class QRectF;

// The program's own symbols for the share targets: a speech bubble in the
// network's colour with its initial, and an envelope for the e-mail.
enum class ShareTarget { Facebook, Twitter, Email, StumbleUpon, Reddit, Digg };

// Paints the target's symbol stretched over `area`, on a transparent ground.
void PaintShareIcon(QPainter& painter, ShareTarget target, const QRectF& area);

// The share window's icon: 60 x 60 pixels, the e-mail's 59 x 60, with transparency.
QPixmap ShareIcon(ShareTarget target);
