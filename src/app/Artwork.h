#pragma once
#include <QIcon>
#include <QPixmap>

// The main window's pictures, drawn by the program itself on a transparent ground.
namespace Artwork {

// The logo of the first and the About tab: 294 x 92. Its lower right part stays
// free for the tagline label that lies over it.
QPixmap Logo();

// The strip of share targets on the first tab, 345 x 56: Facebook, Twitter,
// e-mail, StumbleUpon, Reddit, Digg.
QPixmap ShareStrip();

// The notification-area icon: one 48 x 48 picture.
QIcon TrayIcon();

} // namespace Artwork
