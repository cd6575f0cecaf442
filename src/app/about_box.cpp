/*
 * Builds the About window in its constructor and then only reacts to its two controls. The widgets
 * are made first, then placed in layouts that bring them under the window's ownership, and last
 * connected to their handlers. The link leads to the home page, while the button accepts and
 * closes the dialog.
 */
#include "app/about_box.h"

#include "app/help_address.h"
#include "platform/desktop_services.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tf {

TAboutBox::TAboutBox(Prompter &prompter, QWidget *parent) : QDialog(parent), prompter_(prompter) {
    setObjectName("TAboutBox");
    setWindowTitle("About");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    GroupBox1 = new QGroupBox("Version Info");
    GroupBox1->setObjectName("GroupBox1");
    ProductName = new QLabel("Tandemfold");
    ProductName->setObjectName("ProductName");
    QFont nameFont = ProductName->font();
    // Scaled from the label's own font, so a 10 point default gives a 16 point name.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    nameFont.setBold(true);
    ProductName->setFont(nameFont);
    Version = new QLabel("V 2.6");
    Version->setObjectName("Version");
    // The target "home" is only a token: Label5Click ignores it and asks HomeAddress() for the
    // real address.
    Label5 = new QLabel("<a href=\"home\">Tandemfold home page</a>");
    Label5->setObjectName("Label5");
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Button3 = new QPushButton("Close");
    Button3->setObjectName("Button3");
    Button3->setDefault(true);

    auto *info = new QVBoxLayout(GroupBox1);
    info->addWidget(ProductName);
    info->addWidget(Version);
    info->addSpacing(8);
    info->addWidget(Label5);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button3);

    auto *window = new QVBoxLayout(this);
    window->addWidget(GroupBox1);
    window->addLayout(buttons);
    // The window keeps to its layout's size hint and cannot be resized by hand.
    window->setSizeConstraint(QLayout::SetFixedSize);
    GroupBox1->setMinimumWidth(280);

    connect(Label5, &QLabel::linkActivated, this, &TAboutBox::Label5Click);
    connect(Button3, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::Label5Click() {
    OpenWebAddressOrTell(prompter_, HomeAddress(), "index.html");
}

} // namespace tf
