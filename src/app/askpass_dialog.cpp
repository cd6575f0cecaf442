/*
 * Shows one ssh question and turns the user's click into what ssh gets back. The kind passed to
 * the constructor decides the title, the buttons and whether the answer field is visible. A click
 * on a button records yes or no and ends the dialog, and reply() then reads that result together
 * with the field's text. The dialog must therefore have ended before reply() is called, since
 * until then it counts as cancelled.
 */
#include "app/askpass_dialog.h"

#include "widgets/named_control.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tf {

namespace {

// ssh's question as it wrote it: its lines, without the blanks it ends with.
QString QuestionText(const std::string &question) {
    QString text = QString::fromLocal8Bit(question.data(), qsizetype(question.size()));
    // "Password: \n" becomes "Password:"; a text of blanks only ends up empty, which also stops
    // the loop.
    while (text.endsWith(' ') || text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return text;
}

} // namespace

AskpassDialog::AskpassDialog(const std::string &question, AskpassKind kind, QWidget *parent)
    : QDialog(parent), kind_(kind) {
    setObjectName("AskpassDialog");
    setWindowTitle(kind == AskpassKind::HostKey ? "Tandemfold: unknown server"
                                                : "Tandemfold: logging in");
    Question = Named(new QLabel(QuestionText(question)), "Question");
    Question->setWordWrap(true);
    // A fingerprint is checked against one the server's keeper gave: it can
    // be selected and copied.
    Question->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The label would otherwise guess the format, and a question that looks like markup would be
    // rendered instead of shown as written.
    Question->setTextFormat(Qt::PlainText);
    Answer = Named(new QLineEdit, "Answer");
    Answer->setEchoMode(QLineEdit::Password);
    Answer->setVisible(kind == AskpassKind::Secret);

    Buttons = Named(new QDialogButtonBox, "Buttons");
    switch (kind) {
    case AskpassKind::Secret:
        Buttons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        break;
    case AskpassKind::HostKey:
    case AskpassKind::Confirm:
        Buttons->setStandardButtons(QDialogButtonBox::Yes | QDialogButtonBox::No);
        // Trusting a server is never the answer that a stray Enter gives: a
        // focused button would take Enter.
        Buttons->button(QDialogButtonBox::Yes)->setAutoDefault(false);
        Buttons->button(QDialogButtonBox::No)->setDefault(true);
        Buttons->button(QDialogButtonBox::No)->setFocus();
        break;
    case AskpassKind::Notice:
        Buttons->setStandardButtons(QDialogButtonBox::Close);
        break;
    }
    // No accepts the dialog just as Yes does, because it is an answer: for a host key it prints
    // "no" with exit status 0. Cancel rejects, as does closing the window or pressing Escape, and
    // that gives exit status 1 with nothing printed.
    connect(Buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton *button) {
        switch (Buttons->standardButton(button)) {
        case QDialogButtonBox::Ok:
        case QDialogButtonBox::Yes:
        case QDialogButtonBox::Close:
            yes_ = true;
            accept();
            break;
        case QDialogButtonBox::No:
            yes_ = false;
            accept();
            break;
        default:
            reject();
        }
    });

    auto *icon = new QLabel;
    const QStyle::StandardPixmap picture =
        kind == AskpassKind::Secret ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxWarning;
    icon->setPixmap(style()->standardIcon(picture).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->addWidget(Question);
    text->addWidget(Answer);
    auto *row = new QHBoxLayout;
    row->addWidget(icon);
    row->addLayout(text, 1);
    auto *column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addStretch();
    column->addWidget(Buttons);
    setMinimumWidth(420);
    if (kind == AskpassKind::Secret)
        Answer->setFocus();
}

// Meant to be called once: the field is emptied after its text is copied, so a second call for a
// secret would return only a line end.
AskpassReply AskpassDialog::reply() {
    if (result() != QDialog::Accepted)
        return CancelledReply();
    AskpassReply reply = ReplyFor(kind_, yes_, Answer->text().toStdString());
    Answer->clear();
    return reply;
}

} // namespace tf
