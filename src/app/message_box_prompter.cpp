/*
 * Shows each prompt as an application-modal box and turns the button pressed into the caller's
 * result. The caller waits in exec, whose own event loop keeps timers and repaints going
 * meanwhile. Show serves the plain boxes, while errorAbout builds its own for the extra button and
 * the selectable text.
 */
#include "app/message_box_prompter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tf {
namespace {

QMessageBox::StandardButton
Show(QMessageBox::Icon icon, const std::string &text, const std::string &caption,
     QMessageBox::StandardButtons buttons,
     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    QMessageBox box(icon, QString::fromUtf8(caption), QString::fromUtf8(text), buttons);
    box.setWindowModality(Qt::ApplicationModal);
    // Paths are shown as written, even one that looks like markup.
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // The cast holds because this box has only standard buttons; for an added button exec returns
    // an opaque value, so errorAbout asks clickedButton instead.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

// Escape counts as No, the box's only button with the No role.
bool MessageBoxPrompter::question(const std::string &text, const std::string &caption) {
    return Show(QMessageBox::Question, text, caption, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

// Differs from question in that No is preselected, so a stray Enter gives false.
bool MessageBoxPrompter::confirm(const std::string &text, const std::string &caption) {
    return Show(QMessageBox::Question, text, caption, QMessageBox::Yes | QMessageBox::No,
                QMessageBox::No) == QMessageBox::Yes;
}

void MessageBoxPrompter::warning(const std::string &text, const std::string &caption) {
    Show(QMessageBox::Warning, text, caption, QMessageBox::Ok);
}

void MessageBoxPrompter::information(const std::string &text, const std::string &caption) {
    Show(QMessageBox::Information, text, caption, QMessageBox::Ok);
}

void MessageBoxPrompter::error(const std::string &text, const std::string &caption) {
    Show(QMessageBox::Critical, text, caption, QMessageBox::Ok);
}

void MessageBoxPrompter::errorAbout(const std::string &text, const std::string &caption,
                                    const std::string &pathOrAddress) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(caption), QString::fromUtf8(text),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton *copy = box.addButton("Copy Path", QMessageBox::ActionRole);
    copy->setObjectName("CopyPath");
    // Keeps Enter on OK, so that it does not touch the clipboard.
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    // Copy Path closes the box like OK. Only the path or address is copied, not the message around
    // it.
    if (box.clickedButton() == copy)
        QGuiApplication::clipboard()->setText(QString::fromUtf8(pathOrAddress));
}

AbortRetryIgnore MessageBoxPrompter::abortRetryIgnore(const std::string &text,
                                                      const std::string &caption) {
    switch (Show(QMessageBox::Critical, text, caption,
                 QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore)) {
    case QMessageBox::Retry:
        return AbortRetryIgnore::Retry;
    case QMessageBox::Ignore:
        return AbortRetryIgnore::Ignore;
    // Takes Abort and whatever is neither Retry nor Ignore, so an unexpected result never lets the
    // work go on.
    default:
        return AbortRetryIgnore::Abort;
    }
}

} // namespace tf
