/*
 * Maps the platform-neutral message and picture dialogs onto Qt widgets. The enums become
 * QMessageBox icons and buttons, and the pipe-separated filter is rewritten into Qt's name-filter
 * syntax. The file dialog gains a preview label that the current-selection signal updates. Both
 * dialogs take the active window as parent and block in exec.
 */
#include "platform/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPixmap>

namespace {

QMessageBox::Icon ToQt(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    }
    // Reached only for a value outside the enumerators, which the switch covers one by one.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQt(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok: return QMessageBox::Ok;
    case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// "JPEG Image File (*.jpg, *.jpeg)|*.jpg;*.jpeg" -> "JPEG Image File (*.jpg *.jpeg)"
QString ToQtFilter(const std::string& filter)
{
    QString text = QString::fromLocal8Bit(filter);
    const QStringList halves = text.split('|');
    // Text without exactly one '|' is passed to Qt unchanged.
    if (halves.size() != 2)
        return text;
    QString label = halves[0];
    const int open = label.indexOf('(');
    // The label's own parenthesised pattern list is dropped, so Qt shows only the patterns taken
    // from after the '|'; a label without '(' is kept whole.
    if (open >= 0)
        label = label.left(open).trimmed();
    return label + " (" + halves[1].split(';').join(' ') + ")";
}

// The preview pane beside the file list shows the selected picture, scaled down.
void AddPreviewPane(QFileDialog& dialog)
{
    auto* preview = new QLabel(&dialog);
    preview->setFixedSize(200, 200);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    // The label goes into a new column to the right of the grid and spans every row but the last;
    // when the layout is not a grid, the label is created but not placed.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 1, grid->columnCount(), grid->rowCount() - 1, 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
        const QPixmap picture(path);
        // A selection that does not load as a picture, such as a folder, clears the preview
        // instead of leaving the previous picture.
        preview->setPixmap(picture.isNull() ? QPixmap()
                                            : picture.scaled(preview->size(), Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation));
    });
}

} // namespace

MessageResult QtDialogs::Message(const std::string& title, const std::string& text, MessageIcon icon,
                                 MessageButtons buttons)
{
    QMessageBox box(ToQt(icon), QString::fromLocal8Bit(title), QString::fromLocal8Bit(text), ToQt(buttons),
                    QApplication::activeWindow());
    switch (box.exec()) {
    case QMessageBox::Ok: return MessageResult::Ok;
    case QMessageBox::Yes: return MessageResult::Yes;
    case QMessageBox::No: return MessageResult::No;
    // Any other result maps to No for Yes/No boxes and to Cancel for the other kinds.
    default: return buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Cancel;
    }
}

std::optional<std::string> QtDialogs::OpenPicture(const std::string& filter)
{
    // The Qt dialog, not the desktop's own, so that the preview pane can be added.
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(ToQtFilter(filter));
    AddPreviewPane(dialog);
    // An accepted dialog that has no selected file counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toLocal8Bit().toStdString();
}
