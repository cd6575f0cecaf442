/*
 * Turns the Invalid verdict of QSpinBox into Intermediate, so the line edit keeps text it would
 * otherwise refuse.
 */
#include "app/days_spin_box.h"

#include <QLineEdit>

namespace tf {

DaysSpinBox::DaysSpinBox(QWidget *parent) : QSpinBox(parent) {}

QValidator::State DaysSpinBox::validate(QString &input, int &pos) const {
    const QValidator::State state = QSpinBox::validate(input, pos);
    return state == QValidator::Invalid ? QValidator::Intermediate : state;
}

} // namespace tf
